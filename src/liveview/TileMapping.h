#pragma once
// Where things lie on the channel matrix: a touch position on the tiles that sense it, a place
// on the tiles in scene coordinates, the overlay's canvas laid onto the tiles, and the camera
// target that centres the channels in use.
//
// The 2D cameras show the tiles the way the overlay's canvas is laid out: not flipped, the Rx
// columns run across and the Tx rows down; flipped, the Tx rows run across and the Rx columns
// down. With the camera aimed at the middle of the channels in use, the canvas's active area
// (centred, of FMaxTxs x FMaxRxs tiles) covers exactly the tiles in use, so a touch mapped into
// the active drawing area lands on the tiles that sense it. The 3D display lays the same canvas
// onto the tile plane.

#include "liveview/Camera.h"
#include "liveview/Overlay.h"

// A place on the matrix in tile units: tile (Tx t, Rx r) covers [t, t + 1) x [r, r + 1).
struct TTilePoint {
  float Tx = 0, Rx = 0;
  friend bool operator==(const TTilePoint&, const TTilePoint&) = default;
};

// The tile place of a canvas point of the overlay.
TTilePoint CanvasToTile(const TOverlay& Overlay, bool Flip, TCanvasPoint Point);
// The tile place of a touch (trackpad coordinates), mapped as the overlay maps it.
TTilePoint TouchTile(const TOverlay& Overlay, bool Flip, float X, float Y, TOriginCorner Origin, bool FullCanvas);

// The plane the flat tiles lie in.
inline constexpr double kTilePlaneY = -1;

// The scene place of a tile place on the plane at height PlaneY.
TVec3 TileToScene(TTilePoint Point, bool Flip, double PlaneY = kTilePlaneY);

// The canvas laid onto the plane at height PlaneY over the tiles: canvas point (x, y) lies at
// Origin + x PerX + y PerY.
struct TCanvasOnTiles {
  TVec3 Origin, PerX, PerY;
};
TCanvasOnTiles CanvasOnTiles(const TOverlay& Overlay, bool Flip, double PlaneY = kTilePlaneY);

// The camera target in the middle of the first Txs rows and Rxs columns, at the height of the
// full matrix's target (with 15 x 10 it is TViewCamera::kDefaultTarget).
TVec3 ViewTarget(int Txs, int Rxs, bool Flip);
