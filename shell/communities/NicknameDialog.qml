import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups
import Wemb.Shell.Communities

// The member's own nickname in the open community; an empty one removes it.
FormDialog {
    id: dialog
    property GroupsState groups
    property CommunityNickname nickname
    objectName: "nickname-dialog"
    title: I18n.tr("Мой ник")
    bodySpacing: 6

    Field {
        objectName: "nickname-input"
        Layout.fillWidth: true
        input: dialog.nickname.input
    }
    Note {
        objectName: "nickname-note"
        Layout.fillWidth: true
        color: dialog.nickname.tooLong ? Theme.colors.danger : Theme.colors.textMuted
        text: dialog.nickname.note
    }
    ActionFooter {
        objectName: "nickname"
        error: dialog.nickname.failure
        cancelName: "nickname-cancel"
        actionName: "nickname-save"
        actionText: I18n.tr("Сохранить")
        actionEnabled: !dialog.nickname.blocked
        onCancelClicked: dialog.nickname.cancel()
        onActionClicked: dialog.nickname.save()
    }
}
