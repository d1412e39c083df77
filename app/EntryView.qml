import QtQuick
import Wemb.Ui
import Wemb.App

// Signing in: one card in the middle of the window holding the current step.
Rectangle {
    id: root
    objectName: "entry"
    required property var entry
    readonly property var v: entry.view
    property string focusWanted: ""
    // The room the step's notice takes: the card is placed as if it had none, so that a notice grows it
    // downwards and leaves the button above it where the pointer is.
    property real noticeSpace: 0

    gradient: Gradient {
        GradientStop { position: 0; color: Qt.tint(Theme.colors.surface, Qt.rgba(Theme.colors.accent.r, Theme.colors.accent.g, Theme.colors.accent.b, 0.16)) }
        GradientStop { position: 0.75; color: Theme.colors.surface }
    }

    Connections {
        target: root.entry
        function onFocus(input) { root.focusWanted = ""; root.focusWanted = input }
    }

    Flickable {
        id: scroll
        objectName: "entry-scroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, card.height + 48)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Floating {
            id: card
            objectName: "entry-card"
            radius: 16
            color: Theme.colors.raised
            width: Theme.rem(26.25)
            height: step.height + 56
            x: (scroll.width - width) / 2
            property real place: Math.max(24, (scroll.height - height + root.noticeSpace) / 2)
            property real progress: 1
            y: place + (1 - progress) * 12
            opacity: progress
            NumberAnimation on progress { from: 0; to: 1; duration: Motion.duration(220); easing.type: Easing.OutQuint }

            Loader {
                id: step
                objectName: "entry-step-" + root.v.key
                x: 28
                y: 28
                width: card.width - 56
                sourceComponent: {
                    switch (root.v.key) {
                    case "waiting": return root.v.failed ? failedView : waitingView
                    case "letter": return letterView
                    case "Start": return startView
                    case "SignIn": return signInView
                    case "Name": return nameView
                    case "Credentials": return credentialsView
                    case "Reset": return resetView
                    }
                    return waitingView
                }
                onLoaded: appear.restart()
                NumberAnimation { id: appear; target: step.item; property: "opacity"; from: 0; to: 1; duration: Motion.duration(140); easing.type: Easing.OutQuint }
            }
        }
    }

    // ---- small builders ----

    component Heading: Column {
        spacing: 4
        width: parent ? parent.width : 0
        Text {
            width: parent.width
            text: root.v.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(1.75)
            font.weight: Font.Bold
        }
        Text {
            width: parent.width
            text: root.v.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.rem(0.9375)
        }
    }

    component BackControl: Rectangle {
        objectName: "back"
        width: 32
        height: 32
        radius: 10
        x: -8
        color: backArea.containsMouse ? Theme.colors.tint : "transparent"
        Accessible.name: I18n.tr("Назад")
        Accessible.role: Accessible.Button
        Icon { anchors.centerIn: parent; name: "arrow-left"; size: 18; color: Theme.colors.textSecondary }
        MouseArea { id: backArea; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: root.entry.back() }
    }

    component Notice: Label {
        id: notice
        objectName: "notice"
        role: TextRole.Body
        visible: root.v.notice !== ""
        width: parent ? parent.width : 0
        text: root.v.notice
        wrapMode: Text.Wrap
        color: Theme.colors.danger
        Binding {
            target: root
            property: "noticeSpace"
            value: notice.visible && notice.parent ? notice.height + notice.parent.spacing : 0
        }
    }

    component Field: Column {
        id: field
        property string label
        property string hint
        property string role
        property bool masked: false
        spacing: 4
        width: parent ? parent.width : 0
        Label {
            role: TextRole.Body
            text: field.label
            color: Theme.colors.textMuted
        }
        LineEdit {
            id: box
            objectName: field.role + "-input"
            width: parent.width
            height: Theme.rem(2.75)
            text: root.entry[field.role]
            echoMode: field.masked ? TextInput.Password : TextInput.Normal
            font.pixelSize: Theme.rem(0.9375)
            background: Rectangle {
                radius: 10
                color: Theme.colors.control
                border.width: box.activeFocus ? 2 : 1
                border.color: box.activeFocus ? Theme.colors.accent : Theme.colors.line
            }
            onTextEdited: root.entry[field.role] = text
            onAccepted: root.entry.submit()
            Component.onCompleted: if (root.focusWanted === field.role) forceActiveFocus()
            Connections {
                target: root
                function onFocusWantedChanged() { if (root.focusWanted === field.role) box.forceActiveFocus() }
            }
        }
        Label {
            role: TextRole.Caption
            visible: field.hint !== ""
            text: field.hint
        }
    }

    component Link: Label {
        role: TextRole.Body
        signal activated()
        color: Theme.colors.link
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: parent.activated() }
    }

    component KitButton: PushButton {
        id: button
        property bool primary: true
        property bool loading: false
        width: parent ? parent.width : 0
        height: Theme.rem(2.75)
        font.family: Theme.fontFamily
        font.pixelSize: Theme.rem(0.9375)
        font.weight: Font.DemiBold
        background: Rectangle {
            radius: 10
            opacity: button.enabled || button.loading ? 1 : 0.5
            color: button.primary ? (button.hovered ? Qt.lighter(Theme.colors.accent, 1.08) : Theme.colors.accent)
                                  : (button.hovered ? Theme.colors.controlHover : Theme.colors.control)
        }
        contentItem: Item {
            Text {
                anchors.centerIn: parent
                visible: !button.loading
                text: button.text
                textFormat: Text.PlainText
                font: button.font
                color: button.primary ? Theme.colors.onAccent : Theme.colors.text
            }
            TypingDots {
                anchors.centerIn: parent
                visible: button.loading
                dotColor: button.primary ? Theme.colors.onAccent : Theme.colors.text
            }
        }
    }

    component Primary: KitButton {
        loading: root.v.busy
        enabled: root.v.ready
        onClicked: root.entry.submit()
    }

    component Question: Row {
        id: question
        property string question
        property string link
        property string linkId
        property int target
        spacing: 4
        anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
        Label {
            role: TextRole.Body
            text: question.question
            color: Theme.colors.textMuted
        }
        Link { objectName: question.linkId; text: question.link; onActivated: root.entry.go(question.target) }
    }

    // ---- the steps ----

    Component {
        id: waitingView
        Item { width: parent ? parent.width : 0; height: 0 }
    }

    Component {
        id: failedView
        Column {
            spacing: 16
            Text {
                text: "Wemb"
                textFormat: Text.PlainText
                color: Theme.colors.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.rem(1.75)
                font.weight: Font.Bold
            }
            Text {
                objectName: "failure"
                width: parent.width
                text: root.v.failure
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.colors.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: Theme.rem(0.9375)
            }
            KitButton { objectName: "retry"; text: I18n.tr("Повторить"); onClicked: root.entry.retry() }
        }
    }

    Component {
        id: startView
        Column {
            spacing: 24
            Item {
                width: 64
                height: 64 + 14
                Rectangle {
                    width: 64
                    height: 64
                    radius: 20
                    color: Theme.colors.accent
                    Shadow { color: Qt.rgba(Theme.colors.accent.r, Theme.colors.accent.g, Theme.colors.accent.b, 0.35); radius: 20; blur: 28; offset: Qt.point(0, 10) }
                    Picture { anchors.centerIn: parent; width: 36; height: 36; source: "wemb/bird.svg"; tint: Theme.colors.onAccent; fill: Picture.Contain }
                }
            }
            Heading {}
            Column {
                spacing: 8
                width: parent.width
                KitButton { objectName: "create"; text: I18n.tr("Создать аккаунт"); onClicked: root.entry.go(Screens.Name) }
                KitButton { objectName: "enter"; primary: false; text: I18n.tr("Войти"); onClicked: root.entry.go(Screens.SignIn) }
                Link {
                    objectName: "demo"
                    anchors.horizontalCenter: parent.horizontalCenter
                    topPadding: 4
                    text: I18n.tr("Демонстрация")
                    onActivated: root.entry.enter_demo()
                }
            }
            Notice {}
        }
    }

    Component {
        id: signInView
        Column {
            spacing: 16
            BackControl {}
            Heading {}
            Field { label: I18n.tr("Почта"); role: "email" }
            Field { label: I18n.tr("Пароль"); role: "password"; masked: true }
            Link { objectName: "forgot"; text: I18n.tr("Забыли пароль?"); onActivated: root.entry.go(Screens.Reset) }
            Primary { objectName: "sign-in"; text: I18n.tr("Войти") }
            Notice {}
            Question { question: I18n.tr("Нет аккаунта?"); link: I18n.tr("Создать"); linkId: "to-name"; target: Screens.Name }
        }
    }

    Component {
        id: nameView
        Column {
            spacing: 16
            BackControl {}
            Heading {}
            Field { label: I18n.tr("Имя"); role: "name" }
            Primary { objectName: "next"; text: I18n.tr("Далее") }
            Notice {}
            Question { question: I18n.tr("Уже есть аккаунт?"); link: I18n.tr("Войти"); linkId: "to-sign-in"; target: Screens.SignIn }
        }
    }

    Component {
        id: credentialsView
        Column {
            spacing: 16
            BackControl {}
            Heading {}
            Field { label: I18n.tr("Почта"); role: "email" }
            Field { label: I18n.tr("Пароль"); role: "password"; masked: true; hint: I18n.tr("Не меньше 8 символов") }
            Row {
                spacing: 8
                width: parent.width
                TickBox {
                    id: consent
                    objectName: "consent"
                    padding: 0
                    checked: root.entry.consented
                    Accessible.name: I18n.tr("Я принимаю Правила пользования и Политику конфиденциальности")
                    onToggled: root.entry.consented = checked
                }
                Flow {
                    width: parent.width - consent.width - 8
                    spacing: 4
                    Text { text: I18n.tr("Я принимаю"); textFormat: Text.PlainText; color: Theme.colors.textSecondary; font.family: Theme.fontFamily; font.pixelSize: Theme.rem(0.875) }
                    Link { objectName: "terms"; text: I18n.tr("Правила пользования"); onActivated: root.entry.open_terms() }
                    Text { text: I18n.tr("и"); textFormat: Text.PlainText; color: Theme.colors.textSecondary; font.family: Theme.fontFamily; font.pixelSize: Theme.rem(0.875) }
                    Link { objectName: "privacy"; text: I18n.tr("Политику конфиденциальности"); onActivated: root.entry.open_privacy() }
                }
            }
            Primary { objectName: "get-code"; text: I18n.tr("Получить код") }
            Notice {}
        }
    }

    Component {
        id: resetView
        Column {
            spacing: 16
            BackControl {}
            Heading {}
            Field { label: I18n.tr("Почта"); role: "email" }
            Primary { objectName: "get-reset-code"; text: I18n.tr("Получить код") }
            Notice {}
        }
    }

    Component {
        id: letterView
        Column {
            spacing: 16
            BackControl {}
            Heading {}
            Item {
                width: parent.width
                height: Theme.rem(1.25)
                Label {
                    objectName: "countdown"
                    role: TextRole.Body
                    visible: root.v.countdown !== ""
                    text: root.v.countdown
                    color: Theme.colors.textMuted
                }
                Link {
                    objectName: "resend"
                    visible: root.v.countdown === ""
                    text: I18n.tr("Отправить код снова")
                    onActivated: root.entry.resend()
                }
            }
            // The one-time code: six cells over one hidden input that keeps the digits.
            Item {
                width: parent.width
                height: Theme.rem(3.25)
                Row {
                    id: cells
                    spacing: 8
                    anchors.horizontalCenter: parent.horizontalCenter
                    Repeater {
                        model: 6
                        Rectangle {
                            required property int index
                            width: Theme.rem(2.75)
                            height: Theme.rem(3.25)
                            radius: 10
                            color: Theme.colors.control
                            border.width: code.activeFocus && index === Math.min(root.entry.code.length, 5) ? 2 : 1
                            border.color: code.activeFocus && index === Math.min(root.entry.code.length, 5) ? Theme.colors.accent : Theme.colors.line
                            Text {
                                anchors.centerIn: parent
                                text: root.entry.code.charAt(index)
                                textFormat: Text.PlainText
                                color: Theme.colors.text
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.rem(1.375)
                                font.weight: Font.DemiBold
                            }
                        }
                    }
                }
                TextInput {
                    id: code
                    objectName: "code-input"
                    anchors.fill: cells
                    opacity: 0
                    cursorVisible: false
                    inputMethodHints: Qt.ImhDigitsOnly
                    text: root.entry.code
                    onTextEdited: root.entry.code = text
                    onAccepted: root.entry.submit()
                    Component.onCompleted: if (root.focusWanted === "code") forceActiveFocus()
                    Connections {
                        target: root
                        function onFocusWantedChanged() { if (root.focusWanted === "code") code.forceActiveFocus() }
                    }
                }
            }
            Field { visible: root.v.reset; label: I18n.tr("Новый пароль"); role: "password"; masked: true; hint: I18n.tr("Не меньше 8 символов") }
            Primary { objectName: "confirm"; visible: root.v.reset; text: I18n.tr("Сохранить и войти") }
            Notice {}
        }
    }
}
