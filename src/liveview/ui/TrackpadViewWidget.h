#pragma once
// The channel-matrix viewer as a widget of the main window: a container around the OpenGL
// window TTrackpadViewWindow that does the drawing. The container passes the window's clicks on
// and gives tests and screenshots the picture the window shows.

#include <QImage>
#include <QWidget>

class TTrackpadViewWindow;
class TViewModel;
struct TLiveData;
struct TViewOptions;

class TTrackpadViewWidget : public QWidget {
  Q_OBJECT

public:
  TTrackpadViewWidget(TViewModel& View, const TLiveData& Live, const TViewOptions& Options, QWidget* Parent = nullptr);

  TTrackpadViewWindow& Window() const { return *FWindow; }
  // Renders now what is due and returns a copy of the picture (null before the window is shown).
  QImage grabFramebuffer();

signals:
  void ViewerClicked();
  void ChannelClicked(int Channel);

private:
  TTrackpadViewWindow* FWindow;  // owned by its container
};
