import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Settings

// The Storage tab: the media kept on this computer by kind, clearing it, and how long and how much is
// kept.
Column {
    id: page
    property StorageSettings view
    readonly property int revision: view.revision
    readonly property var plan: view.storage_page(Theme.light, revision)
    spacing: 6

    Section {
        width: page.width
        Item {
            objectName: "storage-sizes"
            implicitHeight: page.plan.state === StoragePlan.Sizes ? sizes.implicitHeight : Theme.rem(3.25)
            Note {
                objectName: "storage-state"
                visible: page.plan.state !== StoragePlan.Sizes
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                text: page.plan.state === StoragePlan.Measuring ? I18n.tr("Считаем…")
                    : page.plan.state === StoragePlan.Demo ? I18n.tr("В демонстрации медиа не сохраняются на этом компьютере")
                    : I18n.tr("На этом компьютере пока ничего не хранится")
            }
            Column {
                id: sizes
                visible: page.plan.state === StoragePlan.Sizes
                width: parent.width
                padding: 12
                spacing: 10
                Label {
                    objectName: "storage-total"
                    role: TextRole.Name
                    text: page.plan.total
                }
                Row {
                    id: bar
                    objectName: "storage-bar"
                    width: sizes.width - 24
                    height: 8
                    spacing: 0
                    // fixed: the kinds of stored media
                    Repeater {
                        model: page.plan.rows
                        Rectangle {
                            required property var modelData
                            width: bar.width * modelData.share
                            height: bar.height
                            color: modelData.colour
                        }
                    }
                }
                // fixed: the kinds of stored media
                Repeater {
                    model: page.plan.rows
                    RowFrame {
                        required property var modelData
                        required property int index
                        objectName: "storage-row-" + index
                        width: sizes.width - 24
                        title: modelData.label
                        leading: BadgeIcon { name: modelData.icon; color: modelData.colour }
                        Label {
                            role: TextRole.Note
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.size
                        }
                    }
                }
                PushButton {
                    objectName: "storage-clear"
                    text: I18n.tr("Очистить кэш…")
                    style: ButtonStyle.Outline
                    onClicked: page.view.ask_clear_cache()
                }
            }
        }
    }
    Footnote {
        visible: page.plan.state === StoragePlan.Sizes
        width: page.width
        text: I18n.tr("Сообщения останутся в чатах. Медиа скачаются снова, когда вы их откроете.")
    }
    Item { width: 1; height: 14 }
    Section {
        width: page.width
        title: I18n.tr("Автоматически")
        Column {
            padding: 12
            spacing: 8
            OptionsRow {
                note: I18n.tr("Хранить медиа")
                prefix: "storage-keep"
                options: page.view.keep_options(page.revision)
                current: page.view.keep_days(page.revision)
                onPicked: value => page.view.set_keep_days(value)
            }
            OptionsRow {
                note: I18n.tr("Предел кэша")
                prefix: "storage-limit"
                options: page.view.limit_options(page.revision)
                current: page.view.limit(page.revision)
                onPicked: value => page.view.set_limit(value)
            }
        }
    }
    Footnote {
        width: page.width
        text: I18n.tr("Медиа, которые вы не открывали дольше этого срока или сверх предела, удаляются сами — сначала самые давние. Сообщения остаются в чатах, медиа скачаются снова при открытии.")
    }
}
