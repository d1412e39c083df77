import QtQuick

// The round mark that a person is online, ringed in the surface colour so that it stands off the face
// it sits on.
Rectangle {
    property int size: 12
    width: size
    height: size
    radius: size / 2
    color: Theme.colors.success
    border.width: 2
    border.color: Theme.colors.surface
}
