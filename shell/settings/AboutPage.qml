import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Settings

// The About tab: the program and its version, a waiting update, the site's pages, the shortcuts and the
// log's folder.
Column {
    id: page
    property AboutSettings view
    readonly property int revision: view.revision
    readonly property aboutPlan plan: view.about(revision)
    spacing: 20

    Section {
        width: page.width
        Row {
            padding: 12
            spacing: 14
            Rectangle {
                width: 56
                height: 56
                radius: 16
                color: Theme.colors.accent
                Picture {
                    anchors.centerIn: parent
                    width: 32
                    height: 32
                    source: "wemb/bird.svg"
                    tint: Theme.colors.onAccent
                    fill: Picture.Contain
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Label {
                    text: "Wemb"
                    role: TextRole.Title
                }
                Note { objectName: "about-version"; text: page.plan.version }
            }
        }
        LinkRow {
            objectName: "about-update"
            visible: page.plan.update !== ""
            height: visible ? implicitHeight : 0
            title: page.plan.update
            icon: "download"
            onClicked: page.view.install_update()
        }
    }
    Section {
        width: page.width
        LinkRow {
            objectName: "about-terms"
            title: I18n.tr("Правила пользования")
            icon: "external-link"
            onClicked: page.view.open_site(AboutSettings.Terms)
        }
        LinkRow {
            objectName: "about-privacy"
            title: I18n.tr("Политика конфиденциальности")
            icon: "external-link"
            onClicked: page.view.open_site(AboutSettings.Privacy)
        }
        LinkRow {
            objectName: "about-site"
            title: I18n.tr("Сайт Wemb")
            icon: "external-link"
            onClicked: page.view.open_site(AboutSettings.Site)
        }
    }
    Section {
        width: page.width
        LinkRow {
            objectName: "shortcuts"
            title: I18n.tr("Сочетания клавиш")
            leading: BadgeIcon { name: "keyboard"; color: Theme.colors.badgeNeutral }
            value: "Ctrl /"
            onClicked: page.view.show_shortcuts()
        }
        LinkRow {
            objectName: "journal"
            visible: page.plan.journal
            height: visible ? implicitHeight : 0
            title: I18n.tr("Открыть папку журнала")
            leading: BadgeIcon { name: "scroll-text"; color: Theme.colors.badgeNeutral }
            onClicked: page.view.open_journal()
        }
    }
    Footnote {
        width: page.width
        topPadding: -14
        text: I18n.tr("Журнал — ошибки приложения на этом компьютере. Файл можно приложить, когда просите помощи.")
    }
}
