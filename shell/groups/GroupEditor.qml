import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups

// The group profile editor: the photo row, the title, the description with its limit, then "Отмена"
// and "Сохранить". Escape closes it only while nothing is changed.
Dialog {
    id: dialog
    property GroupsState groups
    property GroupForm form
    readonly property var plan: form.plan
    readonly property bool escapable: !plan.changed
    objectName: "group-editor"
    width: Theme.rem(27.5)

    contentItem: ColumnLayout {
        objectName: "group-editor-body"
        spacing: 12

        Label {
            role: TextRole.Title
            Layout.fillWidth: true
            text: I18n.tr("Изменить группу")
        }
        Label {
            objectName: "group-edit-failed"
            visible: dialog.plan.body === LoadedList.Failed
            Layout.fillWidth: true
            text: dialog.form.loadFailure
            wrapMode: Text.Wrap
            color: Theme.colors.textMuted
        }
        Spinner {
            objectName: "group-edit-loading"
            visible: dialog.plan.body === LoadedList.Loading
            running: visible
            Layout.alignment: Qt.AlignHCenter
        }
        ColumnLayout {
            visible: dialog.plan.body === LoadedList.Ready
            Layout.fillWidth: true
            spacing: 10
            RowLayout {
                spacing: 10
                GroupTile {
                    objectName: "group-edit-tile"
                    size: 56
                    radius: 16
                    name: dialog.plan.tile
                    personIndex: dialog.form.face
                    picture: dialog.form.photo
                }
                PushButton {
                    objectName: "group-photo"
                    text: I18n.tr("Выбрать фото")
                    enabled: !dialog.form.busy
                    onClicked: dialog.form.choose_photo()
                }
                PushButton {
                    objectName: "group-photo-remove"
                    visible: dialog.form.hasPhoto
                    style: ButtonStyle.Destructive
                    text: I18n.tr("Удалить фото")
                    enabled: !dialog.form.busy
                    onClicked: dialog.form.remove_photo()
                }
            }
            Field {
                objectName: "group-edit-title"
                Layout.fillWidth: true
                input: dialog.form.title
                enabled: !dialog.form.busy
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: about.implicitHeight + 12
                radius: 8
                color: Theme.colors.control
                TextBox {
                    id: about
                    objectName: "group-edit-about"
                    anchors.fill: parent
                    anchors.margins: 6
                    maxRows: 8
                    implicitHeight: Math.max(Input.height(area.lineCount, 8, 18, area.topPadding + area.bottomPadding),
                                             Input.height(3, 8, 18, area.topPadding + area.bottomPadding))
                    text: dialog.form.about.text
                    placeholderText: dialog.form.about.placeholder
                    onSubmitted: area.insert(area.cursorPosition, "\n")
                    Connections {
                        target: about.area
                        function onTextChanged() {
                            if (about.area.text !== dialog.form.about.text)
                                dialog.form.about.edited(about.area.text, about.area.cursorPosition)
                        }
                    }
                }
            }
            Label {
                role: TextRole.Caption
                objectName: "group-edit-hint"
                Layout.fillWidth: true
                text: dialog.plan.hint
                wrapMode: Text.Wrap
                color: dialog.plan.hintError ? Theme.colors.danger : Theme.colors.textMuted
            }
        }
        EditorFooter {
            Layout.topMargin: 0
            editor: dialog.form
            names: "group-edit-"
            actionText: I18n.tr("Сохранить")
        }
    }
}
