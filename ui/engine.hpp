// What a QML engine needs before it loads a view of ours.
#pragma once

class QQmlEngine;

namespace wemb::ui {

// Makes the Wemb.Ui module importable in the engine and selects the controls' style.
void install(QQmlEngine &engine);

} // namespace wemb::ui
