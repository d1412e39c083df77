import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell

// What describes a community below its title: the description with its limit, who may join, and the
// public name while anyone may. `form` is the new community's draft or the open community's edit;
// `names`, `chipNames` and `nameName` keep each dialog's part names.
ColumnLayout {
    id: fields
    required property QtObject form
    property string names
    property string chipNames
    property string nameName
    property string linkLabel
    property string openLabel
    property string linkNote
    property string openNote
    property string nameLabel
    Layout.fillWidth: true
    spacing: 6

    LabeledField {
        label: I18n.tr("Описание")
        Layout.topMargin: 6
        fieldName: fields.names + "about"
        input: fields.form.about
        enabled: !fields.form.busy
    }
    Note {
        objectName: fields.names + "about-note"
        Layout.fillWidth: true
        color: fields.form.aboutTooLong ? Theme.colors.danger : Theme.colors.textMuted
        text: fields.form.aboutNote
    }
    FieldLabel { text: I18n.tr("Кто может вступить"); Layout.topMargin: 6 }
    Row {
        spacing: 8
        OptionChip {
            objectName: fields.chipNames + "link"
            label: fields.linkLabel
            selected: !fields.form.open
            onClicked: fields.form.choose(false)
        }
        OptionChip {
            objectName: fields.chipNames + "name"
            label: fields.openLabel
            selected: fields.form.open
            onClicked: fields.form.choose(true)
        }
    }
    Note {
        Layout.fillWidth: true
        text: fields.form.open ? fields.openNote : fields.linkNote
    }
    ColumnLayout {
        visible: fields.form.open
        Layout.fillWidth: true
        spacing: 6
        LabeledField {
            label: fields.nameLabel
            Layout.topMargin: 6
            fieldName: fields.nameName
            input: fields.form.publicName
            enabled: !fields.form.busy
        }
        Note {
            objectName: fields.nameName + "-note"
            Layout.fillWidth: true
            color: fields.form.nameBad ? Theme.colors.danger : Theme.colors.textMuted
            text: fields.form.nameNote
        }
    }
}
