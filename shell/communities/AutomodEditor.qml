import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Groups
import Wemb.Shell.Communities

// What the server keeps out of the open community's chats and comments.
FormDialog {
    id: dialog
    property GroupsState groups
    property AutomodForm form
    readonly property bool escapable: form ? form.escapable : true
    objectName: "automod-dialog"

    component FlagRow: RowLayout {
        id: flag
        required property string label
        required property string flagId
        required property bool on
        signal flipped(bool on)
        Layout.fillWidth: true
        Layout.preferredHeight: Theme.rem(2.25)
        spacing: 10
        Label {
            Layout.fillWidth: true
            text: flag.label
            wrapMode: Text.Wrap
        }
        Toggle {
            objectName: "automod-" + flag.flagId
            Accessible.name: flag.label
            checked: flag.on
            onToggled: flag.flipped(checked)
        }
    }
    title: I18n.tr("Автомодерация")
    bodySpacing: 6

    FieldLabel { text: I18n.tr("Запрещённые слова") }
    AreaField {
        objectName: "automod-words"
        input: dialog.form.words
        minRows: 3
        maxRows: 8
    }
    PermissionNote {
        Layout.fillWidth: true
        text: I18n.tr("Сообщение с одним из этих слов не отправится. Слово ищется целиком, без учёта регистра; «ё» и «е» — одно и то же.")
    }
    FieldLabel { text: I18n.tr("Не пропускать"); Layout.topMargin: 6 }
    FlagRow {
        label: I18n.tr("Ссылки")
        flagId: "links"
        on: dialog.form.links
        onFlipped: (on) => dialog.form.toggle(AutomodForm.Links, on)
    }
    FlagRow {
        label: I18n.tr("Приглашения в другие группы и сообщества")
        flagId: "invites"
        on: dialog.form.invites
        onFlipped: (on) => dialog.form.toggle(AutomodForm.Invites, on)
    }
    FlagRow {
        label: I18n.tr("Ограничить упоминания")
        flagId: "limit"
        on: dialog.form.limit
        onFlipped: (on) => dialog.form.toggle(AutomodForm.Limit, on)
    }
    RowLayout {
        objectName: "automod-limit-row"
        visible: dialog.form.limit
        Layout.fillWidth: true
        spacing: 10
        Label {
            Layout.fillWidth: true
            text: I18n.tr("Не больше упоминаний в сообщении")
            wrapMode: Text.Wrap
        }
        Field {
            objectName: "automod-limit-text"
            Layout.preferredWidth: 72
            input: dialog.form.limitText
        }
    }
    PermissionNote {
        objectName: "automod-limit-note"
        visible: dialog.form.limitBad
        Layout.fillWidth: true
        color: Theme.colors.danger
        text: I18n.tr("Введите целое число.")
    }
    PermissionNote {
        Layout.fillWidth: true
        Layout.topMargin: 6
        text: I18n.tr("Правила действуют в чатах и комментариях. Модераторов и тех, кто управляет сообществом, они не держат. Что остановлено, видно в журнале действий.")
    }
    Refusal {
        objectName: "automod-failure"
        refusal: dialog.form.refusal
    }
    OrderFooter {
        form: dialog.form
        saveId: "automod-save"
    }
}
