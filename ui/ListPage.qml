import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wemb.Ui

// A page of a loaded list: its title, a search field when it has a placeholder, then by the list's
// state a spinner, the failure with a retry, the empty text, or the rows. `names` prefixes the parts'
// names.
ColumnLayout {
    id: page
    property string names: "list-"
    property string title
    property LoadedList list: null
    property string emptyText
    property string searchPlaceholder
    readonly property alias search: field
    property alias model: rows.model
    property alias delegate: rows.delegate
    property real maximumListHeight: 420
    readonly property int shown: list ? list.state : LoadedList.Ready
    // Typed into the search field.
    signal searched(string text)
    Layout.fillWidth: true
    spacing: 6

    Label {
        objectName: page.names + "title"
        visible: page.title !== ""
        Layout.fillWidth: true
        Layout.bottomMargin: 6
        role: TextRole.Title
        wrapMode: Text.Wrap
        text: page.title
    }
    LineEdit {
        id: field
        objectName: page.names + "search"
        visible: page.searchPlaceholder !== ""
        Layout.fillWidth: true
        placeholderText: page.searchPlaceholder
        onTextEdited: page.searched(text)
    }
    Spinner {
        objectName: page.names + "loading"
        visible: page.shown === LoadedList.Loading
        running: visible
        Layout.alignment: Qt.AlignHCenter
    }
    RowLayout {
        visible: page.shown === LoadedList.Failed
        Layout.fillWidth: true
        spacing: 8
        Label {
            objectName: page.names + "failure"
            Layout.fillWidth: true
            role: TextRole.Error
            wrapMode: Text.Wrap
            text: page.list ? page.list.failure : ""
        }
        PushButton {
            objectName: page.names + "retry"
            text: I18n.tr("Повторить")
            onClicked: page.list.reload()
        }
    }
    Label {
        objectName: page.names + "empty"
        visible: page.shown === LoadedList.Empty
        Layout.fillWidth: true
        role: TextRole.Caption
        wrapMode: Text.Wrap
        text: page.emptyText
    }
    ShortList {
        id: rows
        objectName: page.names + "rows"
        visible: page.shown === LoadedList.Ready
        maximumHeight: page.maximumListHeight
    }
}
