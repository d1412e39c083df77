import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Stickers
import Wemb.Shell.Groups
import Wemb.Shell.Communities

// A new community: its title, description, who may join and, for one open to all, its public name.
// While something typed would be lost, only the footer closes it.
FormDialog {
    id: dialog
    property GroupsState groups
    property NewCommunity draft
    readonly property bool escapable: draft.escapable
    objectName: "new-community-dialog"
    title: I18n.tr("Новое сообщество")
    bodySpacing: 6

    SceneSpot {
        name: "communities"
        size: 96
        key: 5
        Layout.alignment: Qt.AlignHCenter
        Layout.bottomMargin: 6
    }
    LabeledField {
        label: I18n.tr("Название")
        fieldName: "community-title"
        input: dialog.draft.title
        enabled: !dialog.draft.busy
    }
    Note {
        Layout.fillWidth: true
        text: I18n.tr("Сначала в нём будет один общий чат, другие добавите потом.")
    }
    CommunityFields {
        form: dialog.draft
        names: "community-"
        chipNames: "join-by-"
        nameName: "community-public-name"
        linkLabel: I18n.tr("Закрытое")
        openLabel: I18n.tr("Открытое")
        linkNote: I18n.tr("Вступают только те, кому вы отправите ссылку-приглашение.")
        openNote: I18n.tr("Любой может найти сообщество по имени и вступить сам.")
        nameLabel: I18n.tr("Имя для поиска")
    }
    ActionFooter {
        objectName: "community"
        error: dialog.draft.failure
        cancelName: "community-cancel"
        cancelEnabled: !dialog.draft.busy
        actionName: "community-create"
        actionText: dialog.draft.busy ? I18n.tr("Создаём…") : I18n.tr("Создать сообщество")
        actionEnabled: dialog.draft.valid && !dialog.draft.busy
        busy: dialog.draft.busy
        onCancelClicked: dialog.draft.cancel()
        onActionClicked: dialog.draft.create()
    }
}
