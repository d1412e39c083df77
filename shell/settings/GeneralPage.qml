import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Settings

// The General tab: the look, the text size, the language, and starting with the desktop.
Column {
    id: page
    property GeneralSettings view
    readonly property int revision: view.revision
    spacing: 20

    Section {
        width: page.width
        title: I18n.tr("Оформление")
        Column {
            padding: 12
            spacing: 8
            OptionsRow {
                prefix: "look"
                options: page.view.look_options(page.revision)
                current: page.view.look(page.revision)
                onPicked: value => page.view.set_look(value)
            }
            OptionsRow {
                note: I18n.tr("Размер текста")
                prefix: "text"
                options: page.view.text_options(page.revision)
                current: page.view.text_size(page.revision)
                onPicked: value => page.view.set_text_size(value)
            }
        }
    }
    Section {
        width: page.width
        title: I18n.tr("Язык")
        Item {
            implicitHeight: language.implicitHeight + 24
            Segmented {
                id: language
                x: 12
                y: 12
                prefix: "language"
                options: page.view.language_options(page.revision)
                current: page.view.language(page.revision)
                onPicked: value => page.view.set_language(value)
            }
        }
    }
    Section {
        width: page.width
        title: I18n.tr("Запуск")
        // The reason under the switch belongs to its row.
        Column {
            FlagSwitch {
                objectName: "tray"
                width: parent.width
                which: GeneralSettings.Tray
                view: page.view
                enabled: missing.text === ""
                title: I18n.tr("Оставаться в трее, когда окно закрыто")
                badge: "monitor"
                badgeColor: Theme.colors.badgeNeutral
            }
            Label {
                id: missing
                objectName: "tray-missing"
                visible: text !== ""
                width: parent.width
                leftPadding: 12
                rightPadding: 12
                bottomPadding: 10
                role: TextRole.Caption
                wrapMode: Text.Wrap
                text: page.view.tray_missing(page.revision)
            }
        }
        SettingSwitch {
            objectName: "autostart"
            visible: !page.view.demo
            height: visible ? implicitHeight : 0
            title: I18n.tr("Запускать вместе с системой")
            leading: BadgeIcon { name: "power"; color: Theme.colors.badgeNeutral }
            value: page.view.autostart(page.revision)
            onAsked: on => page.view.set_autostart(on)
        }
    }
}
