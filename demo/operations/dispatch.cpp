/*
 * Routes one decoded client frame to the handler family that owns its operation, choosing by the
 * case of the frame's oneof. The chosen family works on the shared State and builds the Outcome,
 * which goes back to the caller unchanged; nothing is read from the request or altered in the
 * state here. Ping and app state get an empty success on the spot, and a fixed list of operations
 * gets one common refusal. An operation therefore has to be listed here as well as in its family's
 * own switch before a client can use it.
 */
#include "demo/operations/families.hpp"

namespace wemb_demo::operations {

// The family of every operation; the two trivial ones and the ones the demo does not offer are
// answered here.
Outcome handle(State &state, v1::ClientFrame operation) {
    using Op = v1::ClientFrame::OpCase;
    // The switch has no default, so a compiler that warns about unhandled enumerators can point at
    // an operation added to the protocol but not placed here. At run time such an operation would
    // skip every case and reach the refusal after the switch.
    switch (operation.op_case()) {
    case Op::kPing:
        // The reply carries only its kind, so the client can match it to the request; the state is
        // not consulted.
        return empty(v1::Response::kPing);
    case Op::kAppState:
        return empty(v1::Response::kAppState);
    case Op::kList:
    case Op::kSearch:
    case Op::kCreate:
    case Op::kRead:
    case Op::kReadAll:
    case Op::kBlock:
    case Op::kPin:
    case Op::kMute:
    case Op::kDeleteConversation:
    case Op::kMarkUnread:
    case Op::kArchive:
    case Op::kFolders:
    case Op::kSaveFolder:
    case Op::kDeleteFolder:
    case Op::kReorderFolders:
    case Op::kSearchAll:
    case Op::kDifference:
    case Op::kTyping:
    case Op::kPresenceVisibility:
    case Op::kNameVisibility:
    case Op::kGroupPrivacy:
    case Op::kRegisterPush:
    case Op::kUnregisterPush:
    case Op::kReport:
    case Op::kContacts:
    case Op::kSaveDraft:
    case Op::kMessagePrivacy:
    case Op::kActivitySet:
    case Op::kProfileColor:
    case Op::kProfileColors:
        // The frame was taken by value and is passed on as an lvalue, because the families take a
        // non-const reference and may move the request out of it. Nothing here may read the
        // operation after this call.
        return chats::handle(state, operation);
    case Op::kMessages:
    case Op::kMedia:
    case Op::kSearchMessages:
    case Op::kSend:
    case Op::kEdit:
    case Op::kDelete:
    case Op::kReact:
    case Op::kPinMessage:
    case Op::kPinnedMessages:
    case Op::kAppContext:
    case Op::kLinkPreview:
    case Op::kSendAlbum:
    case Op::kForwardMessages:
    case Op::kDeleteMessages:
    case Op::kScheduleMessage:
    case Op::kScheduledMessages:
    case Op::kScheduledEdit:
    case Op::kScheduledDelete:
    case Op::kScheduledSendNow:
    case Op::kAutoDelete:
    case Op::kVoiceListened:
    case Op::kAppCard:
    case Op::kAppPresent:
        // The split follows the family that implements an operation and not the look of its name:
        // kPin goes to the chats, while kPinMessage and kPinnedMessages come here.
        return messages::handle(state, operation);
    case Op::kGroupCreate:
    case Op::kGroupAdd:
    case Op::kGroupRemove:
    case Op::kGroupLeave:
    case Op::kGroupRole:
    case Op::kGroupEdit:
    case Op::kGroupDelete:
    case Op::kGroupInfo:
    case Op::kGroupMembers:
    case Op::kRestrictMember:
    case Op::kGroupRestricted:
    case Op::kGroupBanned:
    case Op::kGroupUnban:
    case Op::kModerateMember:
    case Op::kGroupMentions:
    case Op::kReaders:
        // kReaders belongs here although it asks about a message, since its answer is drawn from
        // the member list of the group that holds the message.
        return groups::handle(state, operation);
    case Op::kInviteSave:
    case Op::kInviteAction:
    case Op::kInviteLinks:
    case Op::kInviteJoined:
    case Op::kInviteResolve:
    case Op::kInviteJoin:
    case Op::kJoinRequests:
    case Op::kJoinRequestDecide:
    case Op::kJoinRequestCancel:
        return invites::handle(state, operation);
    case Op::kVotePoll:
    case Op::kClosePoll:
    case Op::kPollVoters:
    case Op::kPollResults:
        return polls::handle(state, operation);
    case Op::kCallStart:
    case Op::kCallJoin:
    case Op::kCallDecline:
    case Op::kCallLeave:
    case Op::kCallEnd:
    case Op::kCallMute:
    case Op::kCallGet:
    case Op::kCallPrivacy:
    case Op::kCallActive:
    case Op::kCallHistory:
    case Op::kCallApp:
    case Op::kCallKick:
    case Op::kCallMove:
        return calls::handle(state, operation);
    case Op::kStoriesFeed:
    case Op::kStoriesPeer:
    case Op::kStoriesGet:
    case Op::kStoriesRead:
    case Op::kStoriesView:
        return stories::handle(state, operation);
    case Op::kSpaceCreate:
    case Op::kSpaceGet:
    case Op::kSpaceEdit:
    case Op::kSpaceDelete:
    case Op::kSpaceResolve:
    case Op::kSpaceJoin:
    case Op::kSpaceLeave:
    case Op::kSpaceMembers:
    case Op::kSpaceMember:
    case Op::kSpaceAdmin:
    case Op::kSpaceRemove:
    case Op::kSpaceUnban:
    case Op::kSpaceBanned:
    case Op::kSectionSave:
    case Op::kSectionDelete:
    case Op::kSectionsOrder:
    case Op::kSectionPermissions:
    case Op::kRoleSave:
    case Op::kRoleDelete:
    case Op::kRolesOrder:
    case Op::kSectionWatch:
    case Op::kSectionNotify:
    case Op::kSpaceAcceptRules:
    case Op::kSpaceAutomod:
    case Op::kSpaceAudit:
    case Op::kSpaceInvite:
    case Op::kSpaceInviteAnswer:
        return spaces::handle(state, operation);
    case Op::kStickerUploadBegin:
    case Op::kStickerSetCreate:
    case Op::kStickerSet:
    case Op::kStickerAdd:
    case Op::kStickerSetsMine:
    case Op::kStickerLibrary:
    case Op::kStickerLibraryAdd:
    case Op::kStickerLibraryRemove:
    case Op::kStickerFavorite:
        return sticker_sets::handle(state, operation);
    case Op::kThreadCreate:
    case Op::kThreadEdit:
    case Op::kThreads:
        return threads::handle(state, operation);
    // These operations are part of the protocol and are named one by one so that the switch stays
    // complete. Some sit beside supported relatives, as kCallInvite does beside kCallStart, so
    // moving one to a family means taking its label out of this list and giving that family a case
    // for it.
    case Op::kIdentify:
    case Op::kStoriesMaxIds:
    case Op::kStoryUploadBegin:
    case Op::kStorySend:
    case Op::kStoryEdit:
    case Op::kStoryDelete:
    case Op::kStoryReact:
    case Op::kStoryViewers:
    case Op::kStoriesArchive:
    case Op::kHighlights:
    case Op::kHighlightStories:
    case Op::kHighlightSave:
    case Op::kHighlightDelete:
    case Op::kHighlightsReorder:
    case Op::kStoriesSettings:
    case Op::kCloseFriends:
    case Op::kStoriesHiddenFrom:
    case Op::kStoriesHidePeer:
    case Op::kStoriesNotify:
    case Op::kStoryReport:
    case Op::kStoryShare:
    case Op::kStoryMediaUrls:
    case Op::kCallInvite:
    case Op::kStickerSetEdit:
    case Op::kStickerSetDelete:
    case Op::kStickerEdit:
    case Op::kStickerDelete:
    case Op::kStickerLibraryArchive:
    case Op::kStickerLibraryOrder:
    case Op::kStickerReport:
    case Op::kMediaUploadBegin:
    case Op::kMediaUploadStatus:
    case Op::kMediaUploadFinish:
    case Op::kMediaUrls:
        return error(400, std::string(kNotOffered));
    // A frame without an operation leaves the switch and gets the same 400 as an operation that is
    // not offered.
    case Op::OP_NOT_SET:
        break;
    }
    // An operation number this build does not know decodes as no operation at all.
    return error(400, std::string(kNotOffered));
}

} // namespace wemb_demo::operations
