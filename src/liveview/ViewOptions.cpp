/*
 * Fills the grid's label tables once, so index kLiveColumns * Row + Column reads "Row,Column" and
 * "Column,Row".
 */
#include "liveview/ViewOptions.h"

TChannelGridState::TChannelGridState() {
  for (int Row = 0; Row < kLiveRows; ++Row)
    for (int Column = 0; Column < kLiveColumns; ++Column) {
      const int I = kLiveColumns * Row + Column;
      GridRowCol[I] = std::to_string(Row) + "," + std::to_string(Column);
      GridColRow[I] = std::to_string(Column) + "," + std::to_string(Row);
    }
}
