#pragma once

// The scene graph's renderer for this run. Qt's default draws through OpenGL; on a machine whose only
// OpenGL is Mesa's software rasteriser (no GPU render node the user can open), Qt Quick's own software
// renderer draws the same pixels with a fraction of the start time, memory and processor.

#include <filesystem>
#include <functional>
#include <string>

namespace wemb::app {

struct RendererChoice {
    bool software = false; // else Qt's own choice: OpenGL, or what the user's variable names
    std::string said;      // the choice and why, for the log
    // Qt Quick's software renderer draws, by this choice or the user's variable. It draws a frame only
    // for a change and paces its animations by a timer of their own, so the platform's wait before an
    // asked-for frame (5 ms, meant to pace a renderer that would draw again at once) only holds each key
    // and each change back: it is set to none, unless the user's QT_QPA_UPDATE_IDLE_TIME says otherwise.
    bool frames_at_once = false;
};

// A variable of the environment as std::getenv gives it: none when unset.
using Environment = std::function<const char *(const char *)>;

// The user's own variable (QT_QUICK_BACKEND, QSG_RHI_BACKEND or QMLSCENE_DEVICE) keeps Qt's choice;
// otherwise the software renderer unless a "renderD*" node in `devices` opens for reading and writing.
RendererChoice choose_renderer(const std::filesystem::path &devices, const Environment &environment);

// Chooses over /dev/dri and the process's environment, logs the choice once, and sets the software
// renderer when chosen, and the platform's wait before a frame as `frames_at_once` says. Called before
// the application object and the first window.
void choose_renderer();

} // namespace wemb::app
