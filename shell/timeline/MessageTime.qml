import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Timeline

// A message's time line: "изм.", the view count, the clock and, for own messages, the delivery mark.
Row {
    id: line
    required property var plan
    spacing: 4

    // Few messages were edited, and only a channel's posts have a view count: other messages make
    // neither, and a row the list hands on keeps them hidden once made.
    ShownLoader {
        id: edited
        anchors.verticalCenter: parent.verticalCenter
        wanted: line.plan.edited !== ""
        visible: edited.wanted
        sourceComponent: Label {
            role: TextRole.Small
            text: line.plan.edited
        }
    }
    ShownLoader {
        id: views
        anchors.verticalCenter: parent.verticalCenter
        wanted: line.plan.views !== ""
        visible: views.wanted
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
    // Only own messages have the delivery mark; once made, a row the list hands on keeps it.
    ShownLoader {
        id: mark
        anchors.verticalCenter: parent.verticalCenter
        wanted: line.plan.mark !== ""
        visible: mark.wanted
        sourceComponent: Icon {
            objectName: mark.wanted ? "mark-" + line.plan.id : ""
            name: line.plan.mark
            size: 14
            color: line.plan.markColor === BubblePlan.Danger ? Theme.colors.danger
                 : line.plan.markColor === BubblePlan.Link ? Theme.colors.link : Theme.colors.faint
        }
    }
}
