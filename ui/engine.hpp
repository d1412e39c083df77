// What a QML engine needs before it loads a view of ours.
#pragma once

class QQmlEngine;

namespace wemb::ui {

// Makes the Wemb.Ui module importable in the engine, loads the UI font, serves the kit's pictures as
// image://wemb/<asset path>, selects the controls' style and refuses every network load.
void install(QQmlEngine &engine);

} // namespace wemb::ui
