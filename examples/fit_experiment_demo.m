% FIT_EXPERIMENT_DEMO  Fit the race model to an experiment, look at the fit, compare models.
%   The script reads examples/data/example_experiment.csv, an experiment
%   simulated from the model with its exact sampler by
%   MAKE_EXAMPLE_EXPERIMENT (three participants, 440 trials each: whole
%   report of six letters, masked at 10 to 150 ms and unmasked at 20 and
%   80 ms, and partial report of three targets among three distractors).
%   It then
%     1. fits every participant with the default model (free capacity C,
%        weights, alpha, capacity distribution, Gaussian onset t0 and
%        sigma, and mu for the unmasked trials) and prints the estimates
%        with their standard errors;
%     2. fits two restricted models, equal attentional weights and a
%        fixed onset (sigma = 0), and compares them with the default one
%        by likelihood-ratio tests and an AIC/BIC table;
%     3. prints each participant's goodness of fit against the saturated
%        model, with a parametric bootstrap p value;
%     4. draws the fit against the data, one row per participant, into
%        build/fit_experiment.png.
%   The README's figures are drawn by README_FIGURES (scripts/figures).
%
%   Run it from the repository root with scripts/demo, or in MATLAB or
%   Octave with run('examples/fit_experiment_demo.m') after building.
%
%   See also QELREADTRIALS, QELFIT, QELESTIMATES, QELLRTEST, QELCOMPARE, QELGOF,
%   QELPLOTFIT, MAKE_EXAMPLE_EXPERIMENT, README_FIGURES.

root = fileparts(fileparts(mfilename('fullpath')));
if exist('qelplotfit', 'file') == 0
    addpath(fullfile(root, 'toolbox'));
end

data_file = fullfile(root, 'examples', 'data', 'example_experiment.csv');
trials = qelreadtrials(data_file);
fprintf('Trials: %s (%d trials, simulated from the model)\n\n', data_file, numel(trials.exposure));

% 1. The default model, every participant.
free_weights = qelfit(trials);
qelestimates(free_weights);

% 2. Two restricted models of the same trials.
equal_weights = qelfit(trials, 'equal_weights', true);
fixed_onset = qelfit(trials, 'sigma', 0);
fprintf('\nEqual weights (restricted) against free weights:\n');
qellrtest(equal_weights, free_weights);
fprintf('\nFixed onset, sigma = 0 (restricted) against a Gaussian onset:\n');
qellrtest(fixed_onset, free_weights);
fprintf('\n');
qelcompare(free_weights, equal_weights, fixed_onset, ...
           'names', {'default', 'equal weights', 'fixed onset'});

% 3. Does the default model fit at all? With 40 trials per condition spread
% over up to 64 sets of targets, G2 is far from its chi-square
% distribution; the bootstrap p value (99 data sets simulated from each
% fitted model, and fitted again) is the one to read.
fprintf('\n');
qelgof(free_weights, trials, 'bootstrap', 99);

% 4. The figures.
figure_file = fullfile(root, 'build', 'fit_experiment.png');
qelplotfit(free_weights, trials, figure_file);
fprintf('\nFigure: %s\n', figure_file);

