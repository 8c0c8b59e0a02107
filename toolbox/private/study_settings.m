function [settings, run] = study_settings(args)
% QELSTUDY's name/value options ARGS: SETTINGS, what makes the studies'
% numbers (with the defaults filled in), and RUN, how they are run
% (checkpoint, parallel, batch_size).
settings = struct('participants', 20, 'trials_per_cell', 0, 'studies', 100, 'seed', 1, ...
                  'general', {{}}, 'restricted', [], 'spread', [], 'effect', '', 'contrast', [], ...
                  'alpha_level', 0.05, 'level', 0.95, 'threads', 0, 'progress', true);
run = struct('checkpoint', '', 'parallel', 0, 'batch_size', []);
if mod(numel(args), 2) ~= 0
    error('qelstudy: options come as name/value pairs; the last name has no value.');
end
for i = 1:2:numel(args)
    name = args{i};
    if ~ischar(name)
        error('qelstudy: option names must be strings.');
    end
    value = args{i + 1};
    if isfield(settings, name)
        if strcmp(name, 'trials_per_cell') && isempty(value)
            value = 0;
        end
        settings.(name) = value;
    elseif isfield(run, name)
        run.(name) = value;
    else
        error(['qelstudy: unknown option "%s"; the options are participants, trials_per_cell, studies, seed, ' ...
               'general, restricted, spread, effect, contrast, alpha_level, level, threads, progress, ' ...
               'checkpoint, parallel, batch_size.'], name);
    end
end
if ~(isnumeric(run.parallel) && isscalar(run.parallel) && run.parallel >= 0 && run.parallel == round(run.parallel))
    error('qelstudy: parallel must be a whole number of processes, 0 for threads in this one.');
end
if ~ischar(run.checkpoint)
    error('qelstudy: checkpoint must be a file name.');
end
end
