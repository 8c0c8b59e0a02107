function test_study
% Simulation studies in Octave: the same lines on threads and spread over
% Octave processes with parcellfun; a checkpoint that holds the first
% studies gives, on a rerun, the same results as a run whole and refuses
% other settings; the power curve's shape and its smallest size, and no
% plot of studies without a test; the bootstrap test on threads and
% processes equals qellrt's; errors that name the setting.
failures = {};
design = struct('exposure', repmat([15; 30; 60; 120], 2, 1), ...
                'display', {repmat({'TTT'}, 8, 1)}, ...
                'condition', {[repmat({'a'}, 4, 1); repmat({'b'}, 4, 1)]});
p = struct('condition', {'a', 'b'}, 'C', {40, 52}, 'w', [0.4 0.3 0.3], ...
           'capacity', [0.05 0.15 0.4 0.4], 't0', 5);
fixed = {'sigma', 0, 'mu', 0, 'kmax', 3, 'capacity', [0.05 0.15 0.4 0.4]};
models = {'general', [fixed, {'per_condition', 'C'}], 'restricted', fixed, 'trials_per_cell', 10, ...
          'spread', struct('C', 0.1)};

whole = qelstudy(design, p, 'participants', 3, 'studies', 12, 'seed', 5, models{:}, 'threads', 1);
threads = qelstudy(design, p, 'participants', 3, 'studies', 12, 'seed', 5, models{:}, 'threads', 4);
spread = qelstudy(design, p, 'participants', 3, 'studies', 12, 'seed', 5, models{:}, 'parallel', 2, 'batch_size', 5);
failures{end + 1} = expect(numel(whole.lines) == 12 && isequal(whole.lines, threads.lines), 'threads give other lines');
failures{end + 1} = expect(isequal(whole.lines, spread.lines) && isequal(whole.tests, spread.tests), ...
                           'parcellfun gives other lines');

file = [tempname() '.jsonl'];
cleanup = onCleanup(@() delete_if_there(file));
first = qelstudy(design, p, 'participants', 3, 'studies', 5, 'seed', 5, models{:}, 'checkpoint', file);
failures{end + 1} = expect(isequal(first.lines, whole.lines(1:5)), 'the first studies differ');
resumed = qelstudy(design, p, 'participants', 3, 'studies', 12, 'seed', 5, models{:}, 'checkpoint', file, ...
                   'parallel', 2);
failures{end + 1} = expect(isequal(resumed.lines, whole.lines) && isequal(resumed.parameters, whole.parameters), ...
                           'the resumed study differs from the whole one');
fewer = qelstudy(design, p, 'participants', 3, 'studies', 4, 'seed', 5, models{:}, 'checkpoint', file);
failures{end + 1} = expect(isequal(fewer.lines, whole.lines(1:4)), 'fewer studies are not the first ones');
text = fileread(file);
failures{end + 1} = expect(sum(text == char(10)) == 13, 'the checkpoint holds %d lines', sum(text == char(10)));
try
    qelstudy(design, p, 'participants', 4, 'studies', 12, 'seed', 5, models{:}, 'checkpoint', file);
    failures{end + 1} = 'a checkpoint of other settings was used';
catch err
    failures{end + 1} = expect(~isempty(strfind(err.message, 'holds the studies of another design')), ...
                               'message %s', err.message);
end

% Each line of the checkpoint keyed: a line of a study of another seed, or
% edited, is refused with its line; a folder is named.
other = [tempname() '.jsonl'];
cleanup_other = onCleanup(@() delete_if_there(other));
qelstudy(design, p, 'participants', 3, 'studies', 1, 'seed', 6, models{:}, 'checkpoint', other);
lines = strsplit(fileread(file), char(10));
foreign = strsplit(fileread(other), char(10)){2};
edited = strrep(lines{2}, '"participants":3', '"participants":4');
for c = {{[lines{1} char(10) foreign char(10)], ':2: a study of another design, model or seed'}, ...
         {[lines{1} char(10) edited char(10)], ':2: the line''s digest is not that of its numbers'}, ...
         {'', 'is a folder; give the name of a file'}}
    target = file;
    if isempty(c{1}{1})
        target = tempdir();
    else
        fid = fopen(file, 'w');
        fwrite(fid, c{1}{1});
        fclose(fid);
    end
    try
        qelstudy(design, p, 'participants', 3, 'studies', 2, 'seed', 5, models{:}, 'checkpoint', target);
        failures{end + 1} = sprintf('%s: no error', c{1}{2});
    catch err
        failures{end + 1} = expect(~isempty(strfind(err.message, c{1}{2})) && ~isempty(strfind(err.message, target)), ...
                                   'message %s', err.message);
    end
end

% Seeds: any uint64 exactly; a double only up to 2^53.
big = qelstudy(design, p, 'participants', 3, 'studies', 1, 'seed', uint64(9007199254740992) + 1, models{:});
bigger = qelstudy(design, p, 'participants', 3, 'studies', 1, 'seed', uint64(9007199254740992), models{:});
failures{end + 1} = expect(~isequal(big.lines, bigger.lines), 'seeds 2^53 and 2^53 + 1 give the same study');

curve = qelpowercurve(design, p, 'participants', [2 10], 'studies', 60, 'seed', 2, models{:}, 'target', 0.3);
failures{end + 1} = expect(isequal(size(curve.power), [2 3]) && all(curve.power(2, :) > curve.power(1, :) + 0.15), ...
                           'power does not rise: %s', mat2str(curve.power, 3));
for t = 1:2
    reach = curve.sizes(find(curve.power(:, t) >= 0.3, 1));
    if isempty(reach)
        reach = NaN;
    end
    failures{end + 1} = expect(isequaln(curve.smallest(t), reach), 'smallest size %g', curve.smallest(t));
end
failures{end + 1} = expect(all(curve.lower(:) <= curve.power(:)) && all(curve.power(:) <= curve.upper(:)), ...
                           'intervals do not hold the rates');

% Studies without a test have no power to plot: refused before any runs.
runs = tempname();
try
    qelpowercurve(design, p, 'participants', [2 3], 'studies', 2, models{:}, 'general', fixed, ...
                  'restricted', [], 'plot', true, 'checkpoint', runs);
    failures{end + 1} = 'a plot without a test was drawn';
catch err
    failures{end + 1} = expect(strncmp(err.message, ['qelpowercurve: the plot draws the tests'' power, and ' ...
                                                     'these studies have no test'], 78) && ...
                               ~exist(fullfile(runs, 'participants_2.jsonl'), 'file'), 'message %s', err.message);
end

trials = qelreadtrials('examples/data/example_trials.csv');
plain = qellrt(trials, {'sigma', 0}, {}, 6, 3);
on_threads = qelbootstrap(trials, {'sigma', 0}, {}, 'sets', 6, 'seed', 3, 'threads', 3);
on_processes = qelbootstrap(trials, {'sigma', 0}, {}, 'sets', 6, 'seed', 3, 'parallel', 2, 'batch_size', 4);
failures{end + 1} = expect(isequal(on_threads, plain) && isequal(on_processes, plain), ...
                           'the bootstrap gives p %s against qellrt''s %s', mat2str([on_processes.p_value]), ...
                           mat2str([plain.p_value]));

bad = {{'participants', 1}, 'participants must be a whole number'; ...
       {'spread', struct('K', 1)}, 'unknown spread "K"'; ...
       {'effect', 'w'}, 'the effect must be one of'; ...
       {'contrast', {'a', 'a'}}, 'the contrast names condition "a" twice'; ...
       {'general', {'per_condition', 'K'}}, 'general model: fit options: unknown per-condition'; ...
       {'seed', 2^60}, 'seed must be a whole number from 0 to 2^53 (9007199254740992) when given as a number'; ...
       {'colour', 1}, 'unknown option "colour"'};
for i = 1:rows(bad)
    try
        qelstudy(design, p, 'studies', 2, 'participants', 3, models{:}, bad{i, 1}{:});
        failures{end + 1} = sprintf('%s: no error', bad{i, 2});
    catch err
        failures{end + 1} = expect(~isempty(strfind(err.message, bad{i, 2})), 'message %s', err.message);
    end
end
fail_if_any(failures, numel(failures));
end

function delete_if_there(file)
if exist(file, 'file')
    delete(file);
end
end

function message = expect(ok, varargin)
message = '';
if ~ok
    message = sprintf(varargin{:});
end
end
