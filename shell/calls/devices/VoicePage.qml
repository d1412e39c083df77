import QtQuick
import QtQuick.Layouts
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Calls

// The voice and video tab: the devices, the input mode with the talk key, the microphone check, the
// camera, the sensitivity with the level bar, the processing and sound switches and the call
// shortcuts. Everything it shows comes from the tab's entity's plan.
Column {
    id: page
    objectName: "voice-page"
    property VoiceDevices devices
    readonly property var plan: devices ? devices.plan : null
    spacing: 16
    visible: plan !== null

    component DeviceList: Rectangle {
        id: list
        property var rows: []
        property string note: ""
        property string key
        required property int which
        width: parent.width
        height: listColumn.implicitHeight + 8
        radius: 16
        color: Theme.colors.tint
        Column {
            id: listColumn
            x: 4
            y: 4
            width: parent.width - 8
            // fixed: the sound devices of this machine
            Repeater {
                model: list.rows
                PickRow {
                    required property var modelData
                    row: modelData
                    width: listColumn.width
                    onPicked: page.devices.pick_device(list.which, modelData.value)
                }
            }
            Label {
                role: TextRole.Caption
                visible: list.note !== ""
                objectName: list.key + "-note"
                width: parent.width
                leftPadding: 10
                rightPadding: 10
                topPadding: 4
                bottomPadding: 6
                wrapMode: Text.Wrap
                text: list.note
            }
        }
    }
    component PickRow: Rectangle {
        id: pickRow
        property var row
        property bool selectedLook: false
        signal picked()
        objectName: row.id
        height: Theme.rem(2.5)
        radius: 10
        color: pickRow.selectedLook && row.marked ? Theme.colors.tintStrong
             : pickHover.hovered ? Theme.colors.tintStrong : "transparent"
        Accessible.role: Accessible.Button
        Accessible.name: row.label
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            spacing: 10
            Item {
                implicitWidth: 16
                implicitHeight: 16
                Icon {
                    objectName: pickRow.row.id + "-check"
                    visible: pickRow.row.marked
                    name: "check"
                    size: 16
                    color: Theme.colors.accent
                }
            }
            Label {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: pickRow.row.label
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        HoverHandler { id: pickHover; cursorShape: Qt.PointingHandCursor }
        TapHandler { onTapped: pickRow.picked() }
    }
    component CaptureRow: Rectangle {
        id: capture
        property var row
        property bool showWhat: true
        signal clicked()
        signal pressedKey(var event)
        height: Theme.rem(2.5)
        radius: 10
        border.width: 1
        border.color: row.capturing ? Theme.colors.accent : Theme.colors.lineStrong
        color: row.capturing ? Theme.colors.tintStrong : Theme.colors.surface
        // While it waits for a key, every key is the row's, Escape too (the key dispatcher lets it by).
        property bool capturesKeys: row.capturing && activeFocus
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: row.name
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 12
            Label {
                visible: capture.showWhat
                text: capture.row.what
            }
            Label {
                objectName: capture.objectName + "-value"
                Layout.fillWidth: true
                horizontalAlignment: capture.showWhat ? Text.AlignRight : Text.AlignLeft
                text: capture.row.text
                elide: Text.ElideRight
                color: capture.row.capturing ? Theme.colors.textMuted : Theme.colors.text
            }
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        TapHandler {
            onTapped: {
                capture.forceActiveFocus()
                capture.clicked()
            }
        }
        Keys.onPressed: (event) => capture.pressedKey(event)
    }

    // The devices.
    Label {
        role: TextRole.Note
        visible: page.plan.devices !== VoicePagePlan.Lists
        objectName: "voice-devices-state"
        width: page.width
        wrapMode: Text.Wrap
        text: page.plan.devices_text
    }
    Flickable {
        objectName: "voice-devices"
        visible: page.plan.devices === VoicePagePlan.Lists
        width: page.width
        height: visible ? Math.min(420, lists.implicitHeight) : 0
        contentHeight: lists.implicitHeight
        clip: true
        interactive: lists.implicitHeight > 420
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: lists
            width: parent.width
            spacing: 8
            Label { role: TextRole.Caption; text: I18n.tr("Микрофон") }
            DeviceList { key: "microphone"; which: VoiceDevices.Microphones; rows: page.plan.microphones; note: page.plan.microphone_note }
            Label { role: TextRole.Caption; text: I18n.tr("Динамики") }
            DeviceList { key: "speakers"; which: VoiceDevices.Speakers; rows: page.plan.speakers; note: page.plan.speaker_note }
        }
    }

    // The input mode.
    Column {
        width: page.width
        spacing: 8
        Label { role: TextRole.Caption; text: I18n.tr("Режим ввода") }
        Segmented {
            prefix: "talk"
            options: page.plan.modes
            current: page.plan.push_to_talk
            onPicked: value => page.devices.set_push_to_talk(value)
        }
        CaptureRow {
            id: talkRow
            objectName: "talk-key"
            visible: page.plan.push_to_talk
            width: parent.width
            row: page.plan.talk
            showWhat: false
            onClicked: page.devices.start_talk_capture()
            onPressedKey: (event) => page.devices.talk_key(event.key, event.nativeVirtualKey)
            MouseArea {
                anchors.fill: parent
                enabled: talkRow.row.capturing
                acceptedButtons: Qt.MiddleButton | Qt.BackButton | Qt.ForwardButton
                onPressed: (mouse) => page.devices.talk_button(mouse.button === Qt.MiddleButton ? 4
                                                               : mouse.button === Qt.BackButton ? 5 : 6)
            }
        }
        Label {
            role: TextRole.Caption
            visible: page.plan.push_to_talk
            width: parent.width
            wrapMode: Text.Wrap
            text: I18n.tr("Микрофон включён, только пока клавиша зажата, даже когда окно Wemb не в фокусе.")
        }
        Column {
            visible: page.plan.push_to_talk
            width: parent.width
            spacing: 8
            RowLayout {
                width: parent.width
                spacing: 12
                Label {
                    Layout.fillWidth: true
                    text: I18n.tr("Задержка отпускания")
                }
                Label {
                    objectName: "talk-release-value"
                    text: page.plan.release
                }
            }
            StepSlider {
                objectName: "talk-release"
                width: parent.width
                from: 0
                to: 2000
                step: 10
                value: page.plan.release_value
                Accessible.name: I18n.tr("Задержка отпускания")
                onMoved: value => page.devices.set_release(value)
            }
            Label {
                role: TextRole.Caption
                width: parent.width
                wrapMode: Text.Wrap
                text: I18n.tr("Столько микрофон остаётся включённым после отпускания клавиши, чтобы не обрывались последние слова.")
            }
        }
    }

    // The microphone check.
    Column {
        visible: page.plan.checks
        width: page.width
        spacing: 10
        Label { role: TextRole.Caption; text: I18n.tr("Проверка микрофона") }
        RowLayout {
            width: parent.width
            spacing: 16
            Label {
                role: TextRole.Caption
                objectName: "microphone-check-text"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                wrapMode: Text.Wrap
                text: page.plan.echo_text
            }
            PushButton {
                objectName: "microphone-check"
                style: page.plan.echo ? ButtonStyle.Primary : ButtonStyle.Secondary
                text: page.plan.echo_button
                onClicked: page.devices.switch_check()
            }
        }
    }

    // The camera.
    Column {
        visible: page.plan.checks
        width: page.width
        spacing: 10
        Label { role: TextRole.Caption; text: I18n.tr("Камера") }
        Row {
            spacing: 8
            Segmented {
                prefix: "camera-height"
                options: page.plan.heights
                current: page.plan.height
                onPicked: value => page.devices.pick_camera_height(value)
            }
            Label {
                role: TextRole.Caption
                objectName: "camera-height-hint"
                anchors.verticalCenter: parent.verticalCenter
                text: page.plan.height_hint
            }
        }
        Label {
            role: TextRole.Note
            objectName: "camera-missing"
            visible: !page.plan.cameras_found
            width: parent.width
            wrapMode: Text.Wrap
            text: I18n.tr("Камера не найдена. Подключите её, и она появится здесь.")
        }
        Column {
            visible: page.plan.cameras_found
            width: parent.width
            spacing: 2
            // fixed: the cameras of this machine
            Repeater {
                model: page.plan.cameras
                PickRow {
                    required property var modelData
                    row: modelData
                    selectedLook: true
                    width: parent.width
                    onPicked: page.devices.pick_camera(modelData.value)
                }
            }
            Label {
                role: TextRole.Caption
                objectName: "camera-note"
                visible: page.plan.camera_note !== ""
                width: parent.width
                leftPadding: 8
                wrapMode: Text.Wrap
                text: page.plan.camera_note
            }
        }
        Rectangle {
            objectName: "camera-preview"
            visible: page.plan.cameras_found
            width: parent.width
            height: 270
            radius: 12
            color: Theme.colors.media
            clip: true
            VideoPicture {
                objectName: "camera-picture"
                visible: page.plan.picture
                anchors.fill: parent
                image: page.devices ? page.devices.preview : undefined
                fill: Picture.Cover
                radius: 12
                StreamView.stream: page.devices ? page.devices.previewStream : undefined
            }
            Label {
                role: TextRole.Caption
                objectName: "camera-preview-text"
                visible: !page.plan.picture
                anchors.centerIn: parent
                text: page.plan.preview_text
                color: Theme.colors.onMediaSecondary
            }
        }
        PushButton {
            objectName: "camera-check"
            visible: page.plan.cameras_found
            style: page.plan.previewing ? ButtonStyle.Primary : ButtonStyle.Secondary
            text: page.plan.preview_button
            onClicked: page.devices.switch_preview()
        }
    }

    // The sensitivity, in voice activation only.
    Section {
        visible: !page.plan.push_to_talk
        width: page.width
        title: I18n.tr("Чувствительность ввода")
        SettingSwitch {
            objectName: "sensitivity-automatic"
            title: I18n.tr("Определять автоматически")
            toggle.Accessible.name: I18n.tr("Определять чувствительность автоматически")
            value: page.plan.automatic
            onAsked: on => page.devices.set_automatic(on)
        }
        Column {
            padding: 12
            spacing: 10
            Rectangle {
                objectName: "microphone-level"
                width: parent.width - 24
                height: 8
                radius: 4
                clip: true
                color: Theme.colors.lineStrong
                Accessible.role: Accessible.ProgressBar
                Accessible.name: page.devices.meter.name
                Rectangle {
                    objectName: "microphone-level-fill"
                    width: parent.width * page.devices.meter.fill
                    height: parent.height
                    radius: 4
                    color: page.devices.meter.heard ? Theme.colors.success : Theme.colors.textMuted
                }
            }
            StepSlider {
                objectName: "sensitivity"
                visible: !page.plan.automatic
                width: parent.width - 24
                from: -100
                to: 0
                step: 1
                value: page.plan.threshold
                Accessible.name: I18n.tr("Чувствительность ввода")
                onMoved: value => page.devices.set_sensitivity(value)
            }
            Label {
                role: TextRole.Caption
                objectName: "sensitivity-note"
                visible: !page.plan.automatic
                width: parent.width - 24
                wrapMode: Text.Wrap
                text: page.devices.meter.footnote
            }
        }
    }

    Section {
        width: page.width
        title: I18n.tr("Обработка голоса")
        SettingSwitch {
            objectName: "noise-suppression"
            title: I18n.tr("Шумоподавление")
            value: page.plan.switches["noise-suppression"]
            onAsked: on => page.devices.set_switch(VoiceDevices.NoiseSuppression, on)
        }
        SettingSwitch {
            objectName: "echo-cancellation"
            title: I18n.tr("Эхоподавление")
            value: page.plan.switches["echo-cancellation"]
            onAsked: on => page.devices.set_switch(VoiceDevices.EchoCancellation, on)
        }
        SettingSwitch {
            objectName: "auto-gain"
            title: I18n.tr("Автоматическая громкость микрофона")
            value: page.plan.switches["auto-gain"]
            onAsked: on => page.devices.set_switch(VoiceDevices.AutoGain, on)
        }
    }
    Section {
        width: page.width
        title: I18n.tr("Звуки")
        SettingSwitch {
            objectName: "sound-people"
            title: I18n.tr("Кто-то вошёл или вышел")
            value: page.plan.switches["sound-people"]
            onAsked: on => page.devices.set_switch(VoiceDevices.SoundPeople, on)
        }
        SettingSwitch {
            objectName: "sound-microphone"
            title: I18n.tr("Микрофон или звук выключен и включён")
            value: page.plan.switches["sound-microphone"]
            onAsked: on => page.devices.set_switch(VoiceDevices.SoundMicrophone, on)
        }
        SettingSwitch {
            objectName: "sound-ringing"
            title: I18n.tr("Звонок")
            value: page.plan.switches["sound-ringing"]
            onAsked: on => page.devices.set_switch(VoiceDevices.SoundRinging, on)
        }
    }
    Column {
        width: page.width
        spacing: 10
        Section {
            width: parent.width
            title: I18n.tr("Сочетания клавиш")
            SettingSwitch {
                objectName: "shortcuts"
                title: I18n.tr("Микрофон и звук из любого окна")
                value: page.plan.switches["shortcuts"]
                onAsked: on => page.devices.set_switch(VoiceDevices.Shortcuts, on)
            }
        }
        Repeater {
            // A fixed model: the rows stay (and keep the focus) while the plan changes.
            model: ["mute-key", "deafen-key"]
            CaptureRow {
                required property string modelData
                required property int index
                objectName: modelData
                visible: page.plan.switches["shortcuts"]
                width: parent.width
                row: index === 0 ? page.plan.mute : page.plan.deafen
                onClicked: page.devices.start_hotkey_capture(index)
                onPressedKey: (event) => {
                    if (!row.capturing)
                        return
                    page.devices.hotkey_key(event.key, event.modifiers, event.nativeVirtualKey)
                    event.accepted = true
                }
            }
        }
        Label {
            role: TextRole.Caption
            visible: page.plan.switches["shortcuts"]
            width: parent.width
            wrapMode: Text.Wrap
            text: I18n.tr("Работают, пока идёт звонок, даже когда окно Wemb не в фокусе. Нажмите на сочетание, чтобы выбрать другое.")
        }
    }
}
