function file = make_two_condition_experiment(file, seed)
%MAKE_TWO_CONDITION_EXPERIMENT  Simulate the two-condition example study and write it as CSV.
%   FILE = MAKE_TWO_CONDITION_EXPERIMENT() simulates the shipped
%   two-condition study with the model's exact sampler (QELSIMULATE) and
%   writes it to examples/data/two_condition_experiment.csv. The data are
%   not from real observers: every trial is drawn from the race model with
%   the parameters below, so a fit should recover them within its
%   standard errors.
%   MAKE_TWO_CONDITION_EXPERIMENT(FILE, SEED) writes to FILE with the
%   sampler seeded by SEED (default 2025; participant i, condition j uses
%   SEED + 10 i + j). The same seed writes the same file, byte for byte.
%
%   The design, for each of 20 participants s01..s20 (400 trials each),
%   on a display of six positions in a row, all trials masked:
%     two experimental conditions, "neutral" and "alert" (an alerting
%     tone before the display);
%     whole report of 6 targets (TTTTTT) and partial report of 3 targets
%     at the odd positions among 3 distractors (TDTDTD);
%     exposures of 10, 30, 60, 120 and 200 ms;
%     20 trials of each display and exposure in each condition.
%
%   The simulated observers: the alerting tone raises the processing
%   capacity C by 30 per cent; everything else is the same in both
%   conditions. For participant i = 1..20:
%     C (neutral)  30 + 2 mod(7 i, 11) elements/s (30 to 50),
%     C (alert)    1.3 times that,
%     weights      0.20 0.18 0.16 0.16 0.15 0.15, scaled by 1 + 0.02 k
%                  at position k for odd i, by 1 - 0.02 k for even i,
%                  then normalised,
%     alpha        0.3 + 0.05 mod(i, 4),
%     capacity     P(K = 0..6) = 0 0.02 0.10 0.40 0.38 0.10 0 for odd i,
%                  0 0.05 0.20 0.45 0.25 0.05 0 for even i,
%     t0           8 + mod(3 i, 7) ms, sigma 5 ms, mu 0 (all masked).
%   The exact numbers are in the code below (truth(i)).
%
%   Example
%     make_two_condition_experiment(fullfile(tempdir, 'study.csv'), 7);
%
%   See also QELSIMULATE, QELFIT, MAKE_EXAMPLE_EXPERIMENT.
root = fileparts(fileparts(mfilename('fullpath')));
if nargin < 1 || isempty(file)
    file = fullfile(root, 'examples', 'data', 'two_condition_experiment.csv');
end
if nargin < 2
    seed = 2025;
end
if exist('qelsimulate', 'file') == 0
    addpath(fullfile(root, 'toolbox'));
end

conditions = {'neutral', 'alert'};
rows = {};
for i = 1:20
    participant = sprintf('s%02d', i);
    for j = 1:2
        simulated = qelsimulate(study_design(participant), truth(i, j), seed + 10 * i + j);
        rows = [rows; csv_rows(simulated, conditions{j})];
    end
end
write_csv(file, rows);
end

function p = truth(i, condition)
% Participant i's parameters in condition 1 (neutral) or 2 (alert).
C = 30 + 2 * mod(7 * i, 11);
if condition == 2
    C = 1.3 * C;
end
k = 1:6;
if mod(i, 2) == 1
    w = [0.20 0.18 0.16 0.16 0.15 0.15] .* (1 + 0.02 * k);
    capacity = [0 0.02 0.10 0.40 0.38 0.10 0];
else
    w = [0.20 0.18 0.16 0.16 0.15 0.15] .* (1 - 0.02 * k);
    capacity = [0 0.05 0.20 0.45 0.25 0.05 0];
end
p = struct('C', C, 'w', w / sum(w), 'alpha', 0.3 + 0.05 * mod(i, 4), 'capacity', capacity, ...
           't0', 8 + mod(3 * i, 7), 'sigma', 5, 'mu', 0);
end

function design = study_design(participant)
% One participant's trials of one condition, outcomes still to be drawn.
exposure = [];
display = {};
for shown = {'TTTTTT', 'TDTDTD'}
    for tau = [10 30 60 120 200]
        exposure = [exposure; repmat(tau, 20, 1)];
        display = [display; repmat(shown, 20, 1)];
    end
end
n = numel(exposure);
design = struct('participant', {repmat({participant}, n, 1)}, 'exposure', exposure, ...
                'masked', true(n, 1), 'display', {display});
end

function rows = csv_rows(trials, condition)
% One line of text per trial in the CSV format of QELREADTRIALS.
t = trials;
n = numel(t.exposure);
display = cellstr(char(t.display));
participant = cellstr(char(t.participant));
rows = cell(n, 1);
for i = 1:n
    count = numel(display{i});
    if iscell(t.reported)
        reported = sort(double(t.reported{i}(:)'));
    elseif size(t.reported, 2) == count && count > 1
        reported = find(t.reported(i, :));
    else
        reported = find(bitget(double(t.reported(i)), 1:count));
    end
    rows{i} = sprintf('%s,%s,%g,%s,%s', participant{i}, condition, t.exposure(i), display{i}, ...
                      strjoin(arrayfun(@num2str, reported, 'UniformOutput', false), ' '));
end
end

function write_csv(file, rows)
folder = fileparts(file);
if ~isempty(folder) && ~exist(folder, 'dir')
    mkdir(folder);
end
fid = fopen(file, 'w');
if fid < 0
    error('make_two_condition_experiment: cannot write %s.', file);
end
fprintf(fid, 'participant,condition,exposure,display,reported\n');
fprintf(fid, '%s\n', rows{:});
fclose(fid);
end
