#pragma once
// The controls of a replay: play or pause, the speed, and a slider over the recording's time
// that seeks where it is let go (or clicked). The bar follows the replay four times a second, so
// that it agrees with the File menu's replay items. Its owner shows it while a replay is given.

#include <QTimer>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class TReplayFrameSource;

// The replay speeds offered, by the bar and by the File menu; 0 is as fast as possible.
struct TReplaySpeed {
  const char* Caption;
  double Speed;
};
inline constexpr TReplaySpeed kReplaySpeeds[] = {{"0.25 x", 0.25}, {"1 x", 1.0}, {"4 x", 4.0}, {"As fast as possible", 0.0}};

class TReplayBar : public QWidget {
  Q_OBJECT

public:
  explicit TReplayBar(QWidget* Parent = nullptr);

  // The replay to control (it must outlive the bar or be replaced first); null for none.
  void SetReplay(TReplayFrameSource* Replay);
  TReplayFrameSource* Replay() const { return FReplay; }

  // The actions behind the controls.
  void PlayOrPause();
  void SetSpeed(double Speed);  // 0: as fast as possible
  void SeekTo(double Seconds);
  // The controls from the replay's state.
  void Follow();

  QPushButton* PlayButton() const { return FPlay; }
  QComboBox* SpeedCombo() const { return FSpeed; }
  QSlider* Slider() const { return FSlider; }
  QLabel* PositionLabel() const { return FPosition; }

  // The bar played, paused, sought or changed the speed.
  std::function<void()> OnChanged;

private:
  static constexpr int kStepsPerSecond = 10;  // slider resolution

  TReplayFrameSource* FReplay = nullptr;
  QPushButton* FPlay = nullptr;
  QComboBox* FSpeed = nullptr;
  QSlider* FSlider = nullptr;
  QLabel* FPosition = nullptr;
  QTimer FTimer;
};
