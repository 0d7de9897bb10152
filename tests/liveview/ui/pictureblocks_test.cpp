// The blocks of the overlay picture that hold anything: found at the first look, looked at
// again only where the picture changed, and covered by runs along each row of blocks.

#include "liveview/ui/PictureBlocks.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTest>

namespace {

constexpr int B = TPictureBlocks::kBlock;

QImage Empty(QSize Size) {
  QImage Image(Size, QImage::Format_RGBA8888_Premultiplied);
  Image.fill(Qt::transparent);
  return Image;
}

TDirtyRects Rects(std::initializer_list<QRect> List) {
  TDirtyRects R;
  for (const QRect& Rect : List) R.Add(Rect);
  return R;
}

}  // namespace

class PictureBlocksTest : public QObject {
  Q_OBJECT

private slots:
  void TheFirstLookFindsEveryFilledBlock() {
    QImage Picture = Empty(QSize(4 * B + 10, 2 * B));  // a narrow fifth column of blocks
    Picture.setPixelColor(B + 5, 3, QColor(255, 0, 0, 40));
    Picture.setPixelColor(4 * B + 9, 2 * B - 1, QColor(0, 0, 255));
    TPictureBlocks Blocks;
    QVERIFY(Blocks.Update(Picture, TDirtyRects()));
    QCOMPARE(Blocks.Columns(), 5);
    QCOMPARE(Blocks.Rows(), 2);
    for (int Row = 0; Row < 2; ++Row)
      for (int Column = 0; Column < 5; ++Column)
        QCOMPARE(Blocks.Filled(Column, Row), (Column == 1 && Row == 0) || (Column == 4 && Row == 1));
    const std::vector<QRect> Expected{QRect(B, 0, B, B), QRect(4 * B, B, 10, B)};
    QCOMPARE(Blocks.Runs(), Expected);
  }

  void OnlyTheChangedBlocksAreLookedAtAgain() {
    QImage Picture = Empty(QSize(4 * B, 2 * B));
    TPictureBlocks Blocks;
    Blocks.Update(Picture, TDirtyRects());
    QVERIFY(Blocks.Runs().empty());
    {
      QPainter Painter(&Picture);
      Painter.fillRect(QRect(B / 2, 4, 2 * B, 3), Qt::white);  // across blocks 0 to 2 of the first row
    }
    QVERIFY(!Blocks.Update(Picture, Rects({QRect(3 * B, B, 4, 4)})));  // told of another place: not seen
    QVERIFY(Blocks.Update(Picture, Rects({QRect(B / 2, 4, 2 * B, 3)})));
    const std::vector<QRect> Joined{QRect(0, 0, 3 * B, B)};
    QCOMPARE(Blocks.Runs(), Joined);
    QVERIFY(!Blocks.Update(Picture, Rects({QRect(B / 2, 4, 2 * B, 3)})));  // nothing new

    Picture.fill(Qt::transparent);  // cleared: the blocks empty again
    QVERIFY(Blocks.Update(Picture, Rects({Picture.rect()})));
    QVERIFY(Blocks.Runs().empty());
  }

  void ANewSizeLooksAtEverything() {
    TPictureBlocks Blocks;
    Blocks.Update(Empty(QSize(2 * B, B)), TDirtyRects());
    QImage Larger = Empty(QSize(3 * B, 2 * B));
    Larger.setPixelColor(2 * B + 1, B + 1, Qt::green);
    QVERIFY(Blocks.Update(Larger, TDirtyRects()));
    const std::vector<QRect> Expected{QRect(2 * B, B, B, B)};
    QCOMPARE(Blocks.Runs(), Expected);
  }
};

QTEST_MAIN(PictureBlocksTest)
#include "pictureblocks_test.moc"
