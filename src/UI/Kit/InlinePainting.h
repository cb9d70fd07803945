#pragma once
// Qt's raster painter cuts every fill taller than a few dozen lines into
// slices, hands them to the global thread pool and waits for them. A frame of
// a moving view is a few dozen such fills (a disc, a needle, a blurred glow,
// a copied picture), each a few microseconds of drawing; handing it out costs
// two or more thread wake-ups, which on a virtual machine or a small laptop
// core cost many times the drawing (an antialiased disc 160 pixels across:
// ~25 µs drawn on the spot, ~500 µs of processor time handed out). So the GUI
// thread counts as one of the pool's own threads, which Qt never hands slices
// from: it draws everything on the spot. Every other thread gets the pool's
// own answer, so work started on the pool behaves as before.
namespace quavel::InlinePainting {

// Puts the rule in force once the application object exists (it follows the
// application's thread). Returns whether Qt now draws on the GUI thread
// without the pool; false without an application object.
bool install();

}  // namespace quavel::InlinePainting
