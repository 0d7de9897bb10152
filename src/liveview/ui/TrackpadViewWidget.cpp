/*
 * Wraps the OpenGL window in a container widget that fills the layout with no margins. It forwards
 * the window's ViewerClicked and ChannelClicked signals as its own and passes grabFramebuffer on
 * to the window's Picture.
 */
#include "liveview/ui/TrackpadViewWidget.h"

#include <QVBoxLayout>

#include "liveview/ui/TrackpadViewWindow.h"

TTrackpadViewWidget::TTrackpadViewWidget(TViewModel& View, const TLiveData& Live, const TViewOptions& Options,
                                         QWidget* Parent)
    : QWidget(Parent), FWindow(new TTrackpadViewWindow(View, Live, Options)) {
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  QWidget* Container = QWidget::createWindowContainer(FWindow, this);
  Layout->addWidget(Container);
  setAccessibleName("Trackpad view");
  // Both the widget and its container get the name, so accessibility tools find the view at either
  // level.
  Container->setAccessibleName("Trackpad view");
  connect(FWindow, &TTrackpadViewWindow::ViewerClicked, this, &TTrackpadViewWidget::ViewerClicked);
  connect(FWindow, &TTrackpadViewWindow::ChannelClicked, this, &TTrackpadViewWidget::ChannelClicked);
}

QImage TTrackpadViewWidget::grabFramebuffer() { return FWindow->Picture(); }

// Compiled here rather than with the other windows, which see the session's own view types.
#include "moc_TrackpadViewWidget.cpp"
