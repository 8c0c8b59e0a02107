%QELSTUDIES  The fitting library's simulation studies, for QELSTUDY and QELPOWERCURVE.
%   LINES = QELSTUDIES('run', DESIGN, PARAMS, SETTINGS, CHECKPOINT) runs
%   every simulated study the checkpoint file CHECKPOINT lacks ('' or []:
%   none) on SETTINGS.threads threads, keeps the checkpoint up to date
%   every few seconds and when stopped by Ctrl-C, and returns every
%   study's result as a line of JSON, in index order (a cell column).
%   LINES = QELSTUDIES('batch', DESIGN, PARAMS, SETTINGS, INDICES) runs the
%   studies of the 0-based INDICES on one thread: the work of one worker
%   of the parallel package.
%   INDICES = QELSTUDIES('todo', DESIGN, PARAMS, SETTINGS, CHECKPOINT) are
%   the 0-based indices of the studies CHECKPOINT lacks.
%   LINES = QELSTUDIES('merge', DESIGN, PARAMS, SETTINGS, CHECKPOINT, LINES)
%   writes the checkpoint's studies and LINES to CHECKPOINT; every line in
%   index order.
%   SUMMARY = QELSTUDIES('summarize', DESIGN, PARAMS, SETTINGS, LINES) is
%   the summary QELSTUDY returns (its fields parameters, tests, fits,
%   not_converged, failed).
%
%   Study i is computed from SETTINGS.seed and i alone, so LINES are the
%   same, bit for bit, whichever Octave process ran them; qel.simulation_study
%   in Python gives the same lines for the same settings.
%
%   DESIGN, PARAMS and the fields of SETTINGS (participants,
%   trials_per_cell, studies, seed, general, restricted, spread, effect,
%   contrast, alpha_level, level, threads, progress) are those of QELSTUDY, which
%   fills in the defaults; call QELSTUDY rather than this function.
%
%   Example
%     design = struct('exposure', [15; 30; 60; 120], 'display', {{'TTT'; 'TTT'; 'TTT'; 'TTT'}});
%     p = struct('C', 40, 'w', [0.4 0.3 0.3], 'capacity', [0.05 0.15 0.4 0.4], 't0', 5);
%     settings = struct('participants', 2, 'trials_per_cell', 10, 'studies', 3, 'seed', 1, ...
%                       'general', {{'sigma', 0, 'mu', 0}}, 'restricted', [], 'spread', [], ...
%                       'effect', '', 'contrast', [], 'alpha_level', 0.05, 'level', 0.95, 'threads', 1);
%     lines = qelstudies('run', design, p, settings, '');
%     numel(lines)   % 3
%
%   Errors
%     Settings the study cannot run with, and models the fitting library
%     refuses, are errors naming the setting ("simulation study:
%     participants must be at least 2", "general model: fit options: ...");
%     a checkpoint of other settings is refused ("checkpoint FILE holds the
%     studies of another design, model or seed ...").
%
%   See also QELSTUDY, QELPOWERCURVE, QELFIT, QELSIMULATE.
