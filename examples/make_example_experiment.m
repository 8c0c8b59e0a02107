function file = make_example_experiment(file, seed)
%MAKE_EXAMPLE_EXPERIMENT  Simulate the example experiment from the model and write it as CSV.
%   FILE = MAKE_EXAMPLE_EXPERIMENT() simulates the shipped example
%   experiment with the model's exact sampler (QELSIMULATE) and writes it
%   to examples/data/example_experiment.csv, the file that
%   FIT_EXPERIMENT_DEMO fits. The data are not from real observers: every
%   trial is drawn from the race model with the parameters listed below,
%   so a fit should recover them within its standard errors.
%   MAKE_EXAMPLE_EXPERIMENT(FILE, SEED) writes to FILE with the sampler
%   seeded by SEED (default 2024; participant i uses SEED + i). The same
%   seed writes the same file, byte for byte.
%
%   The design, for each of three participants (440 trials each, 40 in
%   every condition), on a display of six positions in a row:
%     whole report of 6 targets (TTTTTT), masked, at 10, 20, 40, 80 and
%       150 ms;
%     the same display unmasked at 20 and 80 ms;
%     partial report of 3 targets and 3 distractors, targets at the odd
%       positions (TDTDTD) or the even ones (DTDTDT), masked, at 40 and
%       150 ms.
%
%   The simulated observers:
%     P1  C 55 elements/s, weights falling from left to right,
%         alpha 0.35, capacity mostly 3 or 4, t0 10 ms, sigma 6 ms,
%         mu 25 ms;
%     P2  C 40, nearly equal weights, alpha 0.6, capacity mostly 3,
%         t0 15, sigma 10, mu 35;
%     P3  C 70, weights highest at the centre, alpha 0.2, capacity
%         mostly 4, t0 5, sigma 4, mu 15.
%   The exact numbers are in the code below (truth(i)).
%
%   Example
%     make_example_experiment(fullfile(tempdir, 'experiment.csv'), 7);
%
%   See also QELSIMULATE, FIT_EXPERIMENT_DEMO, QELREADTRIALS.
root = fileparts(fileparts(mfilename('fullpath')));
if nargin < 1 || isempty(file)
    file = fullfile(root, 'examples', 'data', 'example_experiment.csv');
end
if nargin < 2
    seed = 2024;
end
if exist('qelsimulate', 'file') == 0
    addpath(fullfile(root, 'toolbox'));
end

truth = example_truth();
rows = {};
for i = 1:numel(truth)
    design = example_design(truth(i).participant);
    simulated = qelsimulate(design, truth(i).parameters, seed + i);
    rows = [rows; csv_rows(simulated)];
end
write_csv(file, rows);
end

function truth = example_truth()
% The parameters of the three simulated observers.
truth = struct('participant', {'P1', 'P2', 'P3'}, 'parameters', {
    struct('C', 55, 'w', [0.24 0.20 0.17 0.14 0.12 0.13], 'alpha', 0.35, ...
           'capacity', [0 0.02 0.10 0.35 0.40 0.13 0], 't0', 10, 'sigma', 6, 'mu', 25), ...
    struct('C', 40, 'w', [0.17 0.16 0.17 0.17 0.16 0.17], 'alpha', 0.6, ...
           'capacity', [0 0.05 0.20 0.50 0.20 0.05 0], 't0', 15, 'sigma', 10, 'mu', 35), ...
    struct('C', 70, 'w', [0.12 0.15 0.21 0.22 0.17 0.13], 'alpha', 0.2, ...
           'capacity', [0 0 0.05 0.25 0.42 0.23 0.05], 't0', 5, 'sigma', 4, 'mu', 15)});
end

function design = example_design(participant)
% One participant's trials, outcomes still to be drawn.
blocks = {'TTTTTT', 1, [10 20 40 80 150], 40
          'TTTTTT', 0, [20 80], 40
          'TDTDTD', 1, [40 150], 40
          'DTDTDT', 1, [40 150], 40};
exposure = [];
masked = [];
display = {};
for b = 1:size(blocks, 1)
    [shown, mask, exposures, count] = blocks{b, :};
    for tau = exposures
        exposure = [exposure; repmat(tau, count, 1)];
        masked = [masked; repmat(mask, count, 1)];
        display = [display; repmat({shown}, count, 1)];
    end
end
n = numel(exposure);
design = struct('participant', {repmat({participant}, n, 1)}, 'exposure', exposure, ...
                'masked', logical(masked), 'display', {display});
end

function rows = csv_rows(trials)
% One line of text per trial in the CSV format of QELREADTRIALS.
t = trials;
n = numel(t.exposure);
display = cellstr(char(t.display));
participant = cellstr(char(t.participant));
rows = cell(n, 1);
for i = 1:n
    reported = reported_positions(t.reported, i, numel(display{i}));
    rows{i} = sprintf('%s,%g,%d,%s,%s', participant{i}, t.exposure(i), logical(t.masked(i)), ...
                      display{i}, strjoin(arrayfun(@num2str, reported, 'UniformOutput', false), ' '));
end
end

function positions = reported_positions(reported, i, count)
% The positions reported on trial I, in increasing order.
if iscell(reported)
    positions = sort(double(reported{i}(:)'));
elseif size(reported, 2) == count && count > 1
    positions = find(reported(i, :));
else
    positions = find(bitget(double(reported(i)), 1:count));
end
end

function write_csv(file, rows)
folder = fileparts(file);
if ~isempty(folder) && ~exist(folder, 'dir')
    mkdir(folder);
end
fid = fopen(file, 'w');
if fid < 0
    error('make_example_experiment: cannot write %s.', file);
end
fprintf(fid, 'participant,exposure,masked,display,reported\n');
fprintf(fid, '%s\n', rows{:});
fclose(fid);
end
