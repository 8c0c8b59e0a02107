%README_FIGURES  Draws the README's figures from Octave into docs/.
%   The fit of participant P1 of the example experiment
%   (docs/fit_example.png and .pdf) and of participant s01 of the
%   two-condition experiment with C per condition (docs/two_conditions.png
%   and .pdf). scripts/figures runs it, and examples/readme_figures.py for
%   the same figures from Python.
%
%   See also QELPLOTFIT, FIT_EXPERIMENT_DEMO.

root = fileparts(fileparts(mfilename('fullpath')));
if exist('qelplotfit', 'file') == 0
    addpath(fullfile(root, 'toolbox'));
end
docs = fullfile(root, 'docs');

trials = qelreadtrials(fullfile(root, 'examples', 'data', 'example_experiment.csv'));
p1 = structfun(@(x) x(strcmp(trials.participant, 'P1'), :), trials, 'UniformOutput', false);
fit = qelfit(p1);
study = qelreadtrials(fullfile(root, 'examples', 'data', 'two_condition_experiment.csv'));
s01 = structfun(@(x) x(strcmp(study.participant, 's01'), :), study, 'UniformOutput', false);
by_C = qelfit(s01, 'per_condition', 'C');
for format = {'png', 'pdf'}
    file = fullfile(docs, ['fit_example.' format{1}]);
    qelplotfit(fit, p1, file);
    fprintf('Figure: %s\n', file);
    file = fullfile(docs, ['two_conditions.' format{1}]);
    qelplotfit(by_C, s01, file);
    fprintf('Figure: %s\n', file);
end
