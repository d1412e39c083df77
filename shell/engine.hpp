// What a QML engine needs before it loads the main window's views.
#pragma once

class QQmlEngine;

namespace wemb::shell {

// Makes Wemb.Shell (and Wemb.Ui) importable in the engine.
void install(QQmlEngine &engine);

} // namespace wemb::shell
