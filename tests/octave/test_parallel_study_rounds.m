function test_parallel_study_rounds
% A study spread over Octave processes whose process is lost: the study
% stops with a message naming what the checkpoint keeps (or, lost as
% parcellfun hands it a batch, runs that batch here and ends whole), the
% checkpoint holds the rounds that finished, and the same call with the
% same checkpoint runs only the rest and gives the study run whole.
failures = {};
design = struct('exposure', repmat([15; 30; 60; 120], 2, 1), ...
                'display', {repmat({'TTT'}, 8, 1)}, ...
                'condition', {[repmat({'a'}, 4, 1); repmat({'b'}, 4, 1)]});
p = struct('condition', {'a', 'b'}, 'C', {40, 52}, 'w', [0.4 0.3 0.3], ...
           'capacity', [0.05 0.15 0.4 0.4], 't0', 5);
fixed = {'sigma', 0, 'mu', 0, 'kmax', 3, 'capacity', [0.05 0.15 0.4 0.4]};
settings = {'participants', 3, 'studies', 1000, 'seed', 7, 'trials_per_cell', 4, ...
            'general', [fixed, {'per_condition', 'C'}], 'restricted', fixed, 'progress', false};

file = [tempname() '.jsonl'];
cleanup = onCleanup(@() delete_if_there(file));
% Once the checkpoint holds its first round (a header and two studies), one
% of this session's parcellfun processes is killed while it runs a batch.
system(sprintf(['for i in $(seq 600); do [ -f %s ] && [ "$(wc -l < %s)" -ge 3 ] && break; sleep 0.05; ' ...
                'done; for i in $(seq 600); do busy=$(ps -o pid=,stat=,comm= --ppid %d | ' ...
                'awk ''$2 ~ /^R/ && $3 ~ /^octave/ {print $1; exit}''); [ -n "$busy" ] && break; ' ...
                'sleep 0.01; done; [ -n "$busy" ] && kill -9 $busy'], file, file, getpid()), false, 'async');
ran = [];
try
    ran = qelstudy(design, p, settings{:}, 'parallel', 2, 'checkpoint', file);
    % A process killed while parcellfun hands it a batch comes back as a
    % failed batch, which the study runs again here: then it ends whole
    % (checked below against the study run whole), or it stops.
catch err
    kept = sum(fileread(file) == char(10)) - 1;
    failures{end + 1} = expect(kept >= 2 && kept < 1000, 'the checkpoint keeps %d studies', kept);
    failures{end + 1} = expect(strncmp(err.message, 'qelstudy: parcellfun lost a process (Ctrl-C, or one killed or out of memory: ', 77) && ...
                               ~isempty(strfind(err.message, sprintf(['; the checkpoint %s keeps the %d of ' ...
                               '1000 studies that finished, and the same call runs only the rest.'], file, kept))), ...
                               'message %s', err.message);
end
resumed = qelstudy(design, p, settings{:}, 'parallel', 2, 'checkpoint', file);
whole = qelstudy(design, p, settings{:}, 'threads', 2);
failures{end + 1} = expect(isequal(resumed.lines, whole.lines) && isequal(resumed.tests, whole.tests), ...
                           'the resumed study differs from the study run whole');
failures{end + 1} = expect(isempty(ran) || isequal(ran.lines, whole.lines), ...
                           'the study that ran again a lost batch differs from the study run whole');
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
