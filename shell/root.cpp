// The root layout's choices: the centre and the right-hand column, and the chat header's title.
#include "shell/faces.hpp"
#include "shell/shell.hpp"

namespace wemb::shell {

void Shell::set_viewport(double width, double height) {
    if (width == viewport_width_ && height == viewport_height_)
        return;
    // The views follow the window's size through their own bindings; the shell's state changes only
    // where the size changes what the layout chooses. Telling every view of each step of a resize would
    // plan the whole window again, once for the width and once more for the height.
    const LayoutChoice before = layout();
    viewport_width_ = width;
    viewport_height_ = height;
    if (layout() != before)
        notify();
}

LayoutChoice Shell::layout() const {
    LayoutInput in;
    in.open = open_;
    in.section = section_;
    in.stage_shown = stage_shown;
    if (call_owner_ && call_presence_)
        in.voice_section = call_presence_->voice_section();
    in.search_shown = search_shown;
    in.shared_shown = shared_shown;
    in.peer_shown = peer_shown;
    in.members_shown = members_shown;
    in.members_asked = members_asked;
    if (open_.kind == Place::Kind::Chat)
        in.chat = store_->lists.find_chat(open_.id);
    if (store_->thread)
        in.thread_chat = store_->thread->chat;
    if (store_->thread_list)
        in.thread_list_chat = store_->thread_list->chat;
    if (store_->community)
        in.community = store_->community->id;
    in.width = viewport_width_;
    return choose_layout(in);
}

QString Shell::title() const {
    if (!conversation_)
        return {};
    if (const store::Chat *row = store_->lists.find_chat(*conversation_))
        return row->name;
    if (store_->community)
        if (const store::Section *s = store_->community->section(*conversation_))
            return s->name;
    return {};
}

void Shell::peer_title() {
    if (!peer_shown) {
        search_shown = false;
        shared_shown = false;
        if (conversation_)
            store_->load_preview(*conversation_);
    }
    peer_shown = !peer_shown;
    notify();
}

QImage Shell::viewer_picture() const {
    if (!viewer_photo)
        return {};
    if (const auto &full = store_->full_photo; full && full->id == store::utf8(*viewer_photo))
        if (auto image = faces::image(full->picture); !image.isNull())
            return image;
    return picture(viewer_photo);
}

bool Shell::viewer_failed() const {
    if (!viewer_photo || !viewer_picture().isNull())
        return false;
    // Without a download of its full-size picture under way, nothing more will come.
    const auto &full = store_->full_photo;
    return !full || full->id != store::utf8(*viewer_photo) || full->failed;
}

} // namespace wemb::shell
