#pragma once

class QThreadPool;

// Work the application does off the window's thread: decoding pictures,
// encoding voice notes, writing media files. It has a pool of its own because
// Qt's shared pool belongs to the drawing: the raster engine splits every
// large fill across that pool and waits for it, so a long job queued there
// would hold up a repaint.
namespace background {

QThreadPool &jobs();

// One thread for the raster engine's split fills. They are short: handing
// each to several threads woke all of them many times a second for a
// fraction of a millisecond each, which cost more than it saved.
void keepSharedPoolForDrawing();

} // namespace background
