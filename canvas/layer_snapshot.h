#pragma once
// Layers in undo actions: a whole layer (its properties, its text and every
// tile) under keys suffixed "[k]", or a rectangle of its pixels under "x",
// "y", "w", "h" and "tiles". A stored tile is one LZ4 block of the tile's
// premultiplied BGRA pixels (tileSize² × 4 bytes, rows packed); an empty
// entry stands for an empty tile. Tiles are compressed and decompressed in
// parallel on the global queues, awaited before the call returns.
//
// Restores never trust the action, which may come back damaged from the
// action store: a tile entry must decompress (bounded) to exactly one tile
// (the small form to exactly w × h pixels), otherwise that tile (or
// rectangle) is cleared with a log line; rectangles are clipped to the
// layer; a tile array whose count fits neither the layer's grid nor the
// small form is refused with a log line and the layer left unchanged.
//
// "text[k]" is the text data's save dictionary as a binary property list:
// the action store never leaves the device, so no archive format is kept
// for other readers. Main thread only.
#include <cstdint>
#include <string>

#include "canvas/tra/tra.h"
#include "platform/cg/cg_geometry.h"

class IMLayer;

// "blend[k]", "color[k]", "name[k]" (empty strings for none), "opacity[k]",
// "type[k]" ("text" or "raster"), "visible[k]", then, for a text layer with
// text data, "text[k]", and for a layer holding pixels "tiles[k]": one
// entry per tile of the grid, row by row.
void layer_snapshot_store_full(IMLayer& layer, tra_action* action, uint32_t k);
// Properties, text and tiles from the keys under k; absent keys give the
// defaults (blend 0, opacity 1, visible, no name or tag, raster, no
// pixels). A "text" layer whose text cannot be read becomes a raster layer
// with its pixels. False, the layer unchanged, when the tile array is
// unreadable or its count is not the layer's grid.
bool layer_snapshot_restore_full(IMLayer& layer, const tra_action* action, uint32_t k);

// "x", "y", "w", "h" (each truncated to an integer) and "tiles": when w and
// h are both below the tile size, one entry holding the rectangle's pixels;
// otherwise one entry per tile of the grid, holding the tiles that meet the
// rectangle and are not empty.
void layer_snapshot_store_rect(IMLayer& layer, tra_action* action, CGRect rect);
// Writes the stored rectangle back: no entries clear it; the small form is
// written pixel for pixel; in the tile form each tile meeting the rectangle
// takes its stored tile, or has its part of the rectangle cleared when its
// entry is empty. Returns the rectangle written (clipped to the layer; null
// when the action was refused).
CGRect layer_snapshot_restore_rect(IMLayer& layer, const tra_action* action);

// The snapshot key "name[k]".
std::string layer_snapshot_key(const char* name, uint32_t k);

// A stroke's step from the snapshot taken at its start: "x", "y", "w", "h"
// (the rectangle, truncated) and "tiles" holding the staged entries of the
// tiles that meet the rectangle, the others empty; no entries at all when
// the layer was empty at the start (which restores as a cleared rectangle).
void layer_snapshot_store_staged_rect(const IMLayer& layer, const tra_action* staged, CGRect rect,
                                      tra_action* action);
