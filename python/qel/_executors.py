"""Work spread over an executor in batches: what the batches share travels
once per worker, at most one batch per worker is in flight, and a lost
worker stops the call with WorkerLost."""
from __future__ import annotations

import collections
import concurrent.futures
import math
import threading
import uuid
from typing import Any

from ._arguments import _whole


def _workers(executor) -> int | None:
    """The executor's workers where it says (a process or thread pool's,
    a Dask client's threads), else None."""
    count = getattr(executor, "_max_workers", None)
    if not count and hasattr(getattr(executor, "_client", None), "nthreads"):
        try:
            count = sum(executor._client.nthreads().values())
        except Exception:
            count = None
    return count or None


def _batches(todo: list, batch_size: int | None, executor) -> list:
    if batch_size is None:
        batch_size = max(1, math.ceil(len(todo) / (4 * (_workers(executor) or 16))))
    batch_size = _whole(batch_size, "batch_size", 1, 10**8)
    return [todo[i:i + batch_size] for i in range(0, len(todo), batch_size)]


class WorkerLost(RuntimeError):
    """An executor lost a worker (its process was killed, ran out of
    memory or ended) while running a batch: the call stops, the checkpoint
    of a simulation study keeps the studies that had finished, and the same
    call with a working executor goes on from there."""


# What the batches of one call share (the design, the models, a fit), held
# by each worker process under the call's key: sent with the first batch a
# worker runs instead of with every batch. The last few calls' are kept.
_HELD: "collections.OrderedDict[str, Any]" = collections.OrderedDict()
_HELD_CALLS = 4
_HELD_LOCK = threading.Lock()


def _hold(key: str, shared: Any) -> None:
    with _HELD_LOCK:
        _HELD[key] = shared
        _HELD.move_to_end(key)
        while len(_HELD) > _HELD_CALLS:
            _HELD.popitem(last=False)


def _held_task(function, key: str, shared: Any, batch: list) -> tuple:
    """One task on a worker: (True, function(shared, batch)), `shared` as
    sent or, when None, as this process holds it under `key`; (False, None)
    when it holds nothing under `key`, for the caller to send it."""
    if shared is None:
        with _HELD_LOCK:
            shared = _HELD.get(key)
        if shared is None:
            return False, None
    else:
        _hold(key, shared)
    return True, function(shared, batch)


def _lost(e: BaseException) -> bool:
    """Whether an executor's error says that it lost a worker: a broken
    process pool, or Dask's KilledWorker."""
    return isinstance(e, concurrent.futures.BrokenExecutor) or type(e).__name__ == "KilledWorker"


def _check_executor(executor) -> None:
    if not isinstance(executor, concurrent.futures.Executor):
        raise TypeError("executor must be a concurrent.futures.Executor (a ProcessPoolExecutor, a Dask "
                        "client's get_executor(), an mpi4py.futures.MPIPoolExecutor); "
                        f"got {type(executor).__name__}")


def _on_executor(executor, function, shared: Any, batches: list, finished, what: str, kept) -> None:
    """Runs function(shared, batch) for every batch on `executor`, calling
    finished(batch, result) as each ends (on this thread, in the order they
    end). Where the executor says how many workers it has, at most one
    batch per worker is in flight, so that no task waits in its queue;
    `shared` travels once per worker, with its first batch (a worker that
    lacks it asks for it): a lost worker then leaves nothing large
    half-sent (older Pythons' ProcessPoolExecutor, 3.11.2 among them, never
    shuts down when a worker dies with large tasks waiting). A lost worker
    raises WorkerLost, `what` naming the call and kept() saying what is
    kept of its work; on any error or Ctrl-C the batches not begun are cancelled
    and those that ended are still passed to `finished`."""
    key = uuid.uuid4().hex
    _hold(key, shared)   # for the workers a fork makes from here
    workers = _workers(executor)
    window, first = (workers, workers) if workers else (len(batches), 1)
    todo = collections.deque(batches)
    running: dict = {}
    sent = 0

    def submit(batch, with_shared: bool) -> None:
        nonlocal sent
        sent += with_shared
        running[executor.submit(_held_task, function, key, shared if with_shared else None, batch)] = batch

    def take(future) -> None:
        held, result = future.result()
        if held:
            finished(running.pop(future), result)
        else:
            submit(running.pop(future), True)

    try:
        while todo or running:
            while todo and len(running) < window:
                submit(todo.popleft(), sent < first)
            done, _ = concurrent.futures.wait(list(running), return_when=concurrent.futures.FIRST_COMPLETED)
            for future in done:
                take(future)
    except BaseException as e:
        todo.clear()
        for future in list(running):
            if not future.cancel() and future.done() and not future.cancelled() and future.exception() is None:
                held, result = future.result()
                if held:
                    finished(running[future], result)
        if isinstance(e, Exception) and _lost(e):
            raise WorkerLost(f"{what}: the executor lost a worker ({type(e).__name__}: {e}); {kept()}") from e
        raise
    finally:
        with _HELD_LOCK:
            _HELD.pop(key, None)


def _in_order(executor, function, shared: Any, batches: list, what: str) -> list:
    """The results of function(shared, batch) of every batch on `executor`,
    joined in the order of the batches."""
    results: dict = {}
    _on_executor(executor, function, shared, batches, lambda b, r: results.__setitem__(id(b), r), what,
                 lambda: "nothing was returned; the same call with a working executor gives the result")
    return [x for b in batches for x in results[id(b)]]
