/*
 * Builds the replay controls and ties each one to an action: the button to PlayOrPause, the combo
 * to SetSpeed, the slider to SeekTo. Each action changes the replay, calls Follow so that the
 * controls show the replay's new state, and then calls OnChanged. While a replay is set, a 250 ms
 * timer also calls Follow, so changes made through other paths show up in the bar. With no replay
 * the bar is disabled and every action returns at once.
 */
#include "recording/ui/ReplayBar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

#include "recording/ReplayFrameSource.h"

namespace {

constexpr int kFollowIntervalMs = 250;

QString Seconds(double Value) { return QString::number(Value, 'f', 1); }

}  // namespace

TReplayBar::TReplayBar(QWidget* Parent) : QWidget(Parent) {
  FPlay = new QPushButton("Pause");
  FPlay->setObjectName("ReplayPlayButton");
  FSpeed = new QComboBox;
  FSpeed->setObjectName("ReplaySpeedCombo");
  for (const TReplaySpeed& Choice : kReplaySpeeds) FSpeed->addItem(Choice.Caption, Choice.Speed);
  FSlider = new QSlider(Qt::Horizontal);
  FSlider->setObjectName("ReplaySlider");
  FSlider->setTracking(false);  // seeks where it is let go, not on every step of a drag
  FPosition = new QLabel;
  FPosition->setObjectName("ReplayPositionLabel");
  // Reserves room for a wide reading so that the bar does not change width as the numbers grow.
  FPosition->setMinimumWidth(FPosition->fontMetrics().horizontalAdvance("0000.0 / 0000.0 s"));

  auto* Layout = new QHBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(new QLabel("Replay:"));
  Layout->addWidget(FPlay);
  Layout->addWidget(FSpeed);
  Layout->addWidget(FSlider, 1);
  Layout->addWidget(FPosition);

  connect(FPlay, &QPushButton::clicked, this, [this] { PlayOrPause(); });
  // The activated signal fires only on the user's choice, not when Follow sets the current index,
  // so following the replay never sets the speed again.
  connect(FSpeed, &QComboBox::activated, this, [this](int Index) { SetSpeed(FSpeed->itemData(Index).toDouble()); });
  // With tracking off, this fires when the slider is let go. Value is in tenths of a second, so
  // 123 seeks to 12.3 s.
  connect(FSlider, &QSlider::valueChanged, this,
          [this](int Value) { SeekTo(static_cast<double>(Value) / kStepsPerSecond); });
  FTimer.setInterval(kFollowIntervalMs);
  connect(&FTimer, &QTimer::timeout, this, [this] { Follow(); });
  SetReplay(nullptr);
}

void TReplayBar::SetReplay(TReplayFrameSource* Replay) {
  FReplay = Replay;
  setEnabled(Replay != nullptr);
  if (Replay) {
    // Without this block, setRange clamping the value would emit valueChanged and seek.
    const QSignalBlocker Block(FSlider);
    // Rounded up so that the end of the recording is reachable: 12,345,678 us gives 123.46 steps,
    // and the range becomes 0..124.
    FSlider->setRange(0, static_cast<int>(std::ceil(Replay->Recording().DurationUs() / 1e6 * kStepsPerSecond)));
    FTimer.start();
  } else {
    FTimer.stop();
  }
  Follow();
}

void TReplayBar::PlayOrPause() {
  if (!FReplay) return;
  if (FReplay->Playing())
    FReplay->Pause();
  else if (!FReplay->Finished())
    FReplay->Play();
  Follow();
  if (OnChanged) OnChanged();
}

void TReplayBar::SetSpeed(double Speed) {
  if (!FReplay) return;
  FReplay->SetSpeed(Speed);
  Follow();
  if (OnChanged) OnChanged();
}

void TReplayBar::SeekTo(double Seconds) {
  if (!FReplay) return;
  FReplay->Seek(Seconds);
  Follow();
  if (OnChanged) OnChanged();
}

void TReplayBar::Follow() {
  if (!FReplay) return;
  FPlay->setText(FReplay->Playing() ? "Pause" : "Play");
  FPlay->setEnabled(FReplay->Playing() || !FReplay->Finished());
  for (int i = 0; i < FSpeed->count(); ++i)
    if (FSpeed->itemData(i).toDouble() == FReplay->Speed()) FSpeed->setCurrentIndex(i);
  const double Position = FReplay->Position();
  // Skipped while the user holds the slider, so that a drag is not pulled back to the playing
  // position.
  if (!FSlider->isSliderDown()) {
    // Blocked so that showing the position does not trigger a seek.
    const QSignalBlocker Block(FSlider);
    FSlider->setValue(static_cast<int>(std::lround(Position * kStepsPerSecond)));
  }
  FPosition->setText(Seconds(Position) + " / " + Seconds(FReplay->Recording().DurationUs() / 1e6) + " s");
}
