#pragma once
// How the software GPU runs work: one GPU thread executes committed command
// buffers in commit order; each render pass and dispatch is spread over a
// pool of worker threads. Results never depend on the number of workers.
// Queued command buffers whose passes split into independent chains run
// them on the pool, later ones' chains starting beside earlier ones' where
// their memory does not meet (each piece of memory's passes in commit
// order); they complete in commit order, each on the pool thread that ran
// its last chain, as the GPU thread.
// A command buffer that presents a drawable and whose work is too small to
// share (its committer's expected work, else its passes' declared work),
// committed to an empty queue, runs at its commit on the committing
// thread, its handlers too; commits from other threads meanwhile queue
// behind it. A small one queued behind other work while the GPU thread lingers after earlier work does
// not wake it (unless its committer set its expected work): a thread
// waiting for it runs it, else the GPU thread does within a fraction of a
// millisecond.
#include <cstddef>
#include <string>

// Test switch: when on, commit() executes the command buffer (after every
// earlier one) on the committing thread before it returns; handlers then run
// on that thread.
void MTLSetSynchronousExecution(bool synchronous);
bool MTLSynchronousExecution();

// Test gate: while closed, the GPU thread starts no further command buffer.
void MTLSetGPUGateClosed(bool closed);

// Test switch: when off, instanced quads are drawn as two triangles each
// and no shader's quad form runs (the general path). On by default; the
// results are the same either way.
void MTLSetQuadFastPath(bool enabled);
bool MTLQuadFastPath();

// Workers used per pass (0 = one per CPU the process may run on, read at
// the first pass after this call). Takes effect for the next pass.
void MTLSetWorkerCount(unsigned count);
unsigned MTLWorkerCount();

// Blocks until every command buffer committed so far has completed. While
// it waits the calling thread runs queued command buffers itself, in turn
// with the GPU thread (one at a time, in commit order, not while the gate is
// closed): small ones (the work their committer expects, else their passes'
// declared work, under what wakes a worker), and those whose committer
// declared its work, with what follows them no larger. Their handlers may
// then run on the calling thread.
void MTLWaitUntilIdle();
// For a thread about to wait for committed work other than through
// MTLWaitUntilIdle: wakes the GPU thread if queued work waits for it.
void MTLHandOffQueuedWork();
// True on a thread while it executes command buffers (the GPU thread, or
// one running them at commit or while it waits).
bool MTLIsGPUThread();

// Test hook: the next command buffer to execute fails with this error: its
// work does not run, its drawables are not presented, its status becomes
// MTLCommandBufferStatusError and error() returns the description; its
// completed handlers still run.
void MTLFailNextCommandBuffer(const std::string& description);
