#pragma once
// Qt's raster painter cuts every fill taller than a few dozen lines into
// slices, hands them to the global thread pool and waits for them. A frame of
// a moving view is a few dozen such fills (a disc, a needle, a blurred glow,
// a copied picture), each a few microseconds of drawing; handing it out costs
// two or more thread wake-ups, which on a virtual machine or a small laptop
// core cost many times the drawing (an antialiased disc 160 pixels across:
// ~25 µs drawn on the spot, ~500 µs of processor time handed out). So the
// global pool counts the GUI thread as one of its own threads, which Qt never
// hands slices from: it draws everything on the spot. Every other question
// (another pool, another thread) gets Qt's own answer, so work started on a
// pool behaves as before.
namespace quavel::InlinePainting {

// Puts the rule in force once the application object exists (it follows the
// application's thread). Returns whether it is in force: Qt's painter reaches
// this program's answer, and Qt's own answer is there for every other
// question. False without an application object. When false the program
// works as before, only each frame costs more. Where Qt's own answer cannot be
// found, every thread draws on the spot, so no thread waits for a pool it
// belongs to.
bool install();

}  // namespace quavel::InlinePainting
