#pragma once

#include <cstdint>

// The operator's invoice kept across a failure of the program. Between
// events (when the message loop is idle) the invoice state is copied into
// memory as the state file holds it; a failure that ends the program then
// writes the last such copy, which was taken while no command was half
// done, instead of whatever the failing command left behind.

/// Starts and stops the copies (around the message loop). The start also
/// fixes the state file's name for the saves below.
void StartStateSnapshots();
void StopStateSnapshots();
/// Takes a copy now (between events, on the window thread) while the
/// copies run: after the program itself saved the state, so that a last
/// save from the copy writes the same.
void TakeStateSnapshot();
/// How many copies of the invoice state were taken in this run. A turn of
/// the loop copies only an invoice state changed since the last copy.
[[nodiscard]] std::uint64_t StateSnapshotCopies();

/// The program's saves before a failure ends it: SaveInvoiceSnapshot and,
/// on the main thread, the configuration into the ini file as it stands.
void SaveStateAfterFailure();
/// The main window's settings (named markups, the kind of price tag, the
/// rounding, ...) into the configuration, as a normal exit puts them there
/// before it saves it: for a last save when the display went away. Only
/// while SaveStateAfterFailure would save the configuration.
void StoreSettingsForLastSave();
/// Writes the last copy of the invoice state into "LastInvoice.inv" of the
/// start-up folder (through "LastInvoice.inv.tmp<process id>", so the
/// previous file stays when the write fails) with the system's calls alone,
/// so that it works while exit() frees the program's static objects. False
/// when no copy was taken or the write failed (said on standard error).
bool SaveInvoiceSnapshot();
