/*
 * Converts between overlay canvas points, tile coordinates and scene positions. CanvasToTile
 * removes the overlay's margin and tile size, and TileToScene turns tile units into scene units at
 * two per tile. CanvasOnTiles chains both on three points to get an affine frame, and ViewTarget
 * centres the camera on the channels in use.
 */
#include "liveview/TileMapping.h"

#include <algorithm>

TTilePoint CanvasToTile(const TOverlay& Overlay, bool Flip, TCanvasPoint Point) {
  // Tile units are counted from the active area's top-left, and a zero tile size gives 0. Example:
  // Mx 100 and DWidth 100 put canvas x 150 at 0.5. Not flipped, canvas across is Rx and down is
  // Tx.
  const float Across = Overlay.DWidth > 0 ? (Point.X - Overlay.Mx) / Overlay.DWidth : 0;
  const float Down = Overlay.DHeight > 0 ? (Point.Y - Overlay.My) / Overlay.DHeight : 0;
  return Flip ? TTilePoint{Across, Down} : TTilePoint{Down, Across};
}

TTilePoint TouchTile(const TOverlay& Overlay, bool Flip, float X, float Y, TOriginCorner Origin, bool FullCanvas) {
  return CanvasToTile(Overlay, Flip, Overlay.MapPoint(X, Y, Origin, FullCanvas));
}

// Tile (r, c) is the box centred at x = 2r - 1 and z = 17 - 2c (flipped: 2c - 1), 2 units wide.
TVec3 TileToScene(TTilePoint Point, bool Flip, double PlaneY) {
  // Example: Tx 0.5, the middle of row 0, gives X -1, the centre of tile 0. Unflipped Rx 0.5 gives
  // Z 17.
  const double X = 2.0 * Point.Tx - 2;
  const double Z = Flip ? 2.0 * Point.Rx - 2 : 18 - 2.0 * Point.Rx;
  return {X, PlaneY, Z};
}

TCanvasOnTiles CanvasOnTiles(const TOverlay& Overlay, bool Flip, double PlaneY) {
  // Both mappings are affine, so three canvas points are enough; their differences give the scene
  // step per canvas unit along x and y.
  const TVec3 Origin = TileToScene(CanvasToTile(Overlay, Flip, {0, 0}), Flip, PlaneY);
  const TVec3 AlongX = TileToScene(CanvasToTile(Overlay, Flip, {1, 0}), Flip, PlaneY);
  const TVec3 AlongY = TileToScene(CanvasToTile(Overlay, Flip, {0, 1}), Flip, PlaneY);
  return {Origin,
          {AlongX.X - Origin.X, AlongX.Y - Origin.Y, AlongX.Z - Origin.Z},
          {AlongY.X - Origin.X, AlongY.Y - Origin.Y, AlongY.Z - Origin.Z}};
}

TVec3 ViewTarget(int Txs, int Rxs, bool Flip) {
  // Clamping keeps at least one row and one column. Example: 15 x 10 unflipped gives the middle
  // (7.5, 5), at X 13 and Z 8; only X and Z follow the extent.
  const float Tx = static_cast<float>(std::clamp(Txs, 1, kLiveRows));
  const float Rx = static_cast<float>(std::clamp(Rxs, 1, kLiveColumns));
  const TVec3 Middle = TileToScene({Tx / 2, Rx / 2}, Flip);
  return {Middle.X, TViewCamera::kDefaultTarget.Y, Middle.Z};
}
