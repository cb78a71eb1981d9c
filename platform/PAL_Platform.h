// The platform contract: everything the engine asks of the operating
// system goes through the services listed here, and nothing outside
// platform/ (apart from the renderer's context code and the network
// sockets) includes a system or SDL header. A port to another system
// implements these headers and keeps each promise written beside them.
//
// Service          Header                What a port must guarantee
// ---------------  --------------------  -----------------------------------------------
// Clock            PAL_Clock.h           Monotonic milliseconds as a double, never
//                                        moved by wall-clock changes, callable from
//                                        any thread.
// Video            PAL_Video.h           Counted start/stop of the window system; the
//                                        window class "KEL3DRenderingWindow".
// Window           PAL_Window.h          One OpenGL-capable window, created hidden and
//                                        centred by the strict rule; style flags,
//                                        client size kept across border changes,
//                                        thirteen callbacks with their veto rules.
// Message pump     PAL_MessagePump.h     Drains events before each frame; false on the
//                                        quit message; close with veto; keys reach
//                                        only the native input state.
// Files            PAL_Files.h           Executable name and folder with '/'; stat- and
//                                        opendir-based tests and listings with no
//                                        path-length limit.
// Checked calls    PAL_ErrorCheck.h      Error context, per-thread last-error slot,
//                                        fatal report with the fixed text and the
//                                        exit code folded into 1..255.
// Message boxes    PAL_MessageBox.h      The engine's button codes; never blocks a
//                                        headless run (stderr and the default answer).
// Threads          PAL_ThreadManager.h   Joinable threads stopped by request and
//                                        bounded wait, interruptible sleep, mutexes,
//                                        read-write locks, condition variables; lock
//                                        operations never allocate.
#pragma once

#include "platform/PAL_Clock.h"
#include "platform/PAL_ErrorCheck.h"
#include "platform/PAL_Files.h"
#include "platform/PAL_MessageBox.h"
#include "platform/PAL_MessagePump.h"
#include "platform/PAL_ThreadManager.h"
#include "platform/PAL_Video.h"
#include "platform/PAL_Window.h"
