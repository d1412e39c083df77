import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Timeline

// A message's time line: "изм.", the view count, the clock and, for own messages, the delivery mark.
Row {
    id: line
    required property var plan
    spacing: 4

    Label {
        role: TextRole.Small
        anchors.verticalCenter: parent.verticalCenter
        visible: line.plan.edited !== ""
        text: line.plan.edited
    }
    // Only a channel's posts have a view count: other messages make none of it.
    Loader {
        anchors.verticalCenter: parent.verticalCenter
        active: line.plan.views !== ""
        visible: active
        sourceComponent: Row {
            spacing: 2
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "eye"
                size: 12
                color: Theme.colors.faint
            }
            Tabular {
                role: TextRole.Small
                anchors.verticalCenter: parent.verticalCenter
                text: line.plan.views
            }
        }
    }
    Tabular {
        role: TextRole.Small
        anchors.verticalCenter: parent.verticalCenter
        text: line.plan.clock
    }
    Icon {
        objectName: "mark-" + line.plan.id
        anchors.verticalCenter: parent.verticalCenter
        visible: line.plan.mark !== ""
        name: line.plan.mark
        size: 14
        color: line.plan.markColor === BubblePlan.Danger ? Theme.colors.danger
             : line.plan.markColor === BubblePlan.Link ? Theme.colors.link : Theme.colors.faint
    }
}
