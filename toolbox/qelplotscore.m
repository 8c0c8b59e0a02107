function handles = qelplotscore(varargin)
%QELPLOTSCORE  Mean score against exposure duration: observed and predicted.
%   QELPLOTSCORE(PRED, CURVE, T0) draws into the current axes, for every
%   display condition (display and mask), the observed mean number of
%   targets reported as points with error bars of one standard error, and
%   the predicted mean score as a line, against the exposure duration in
%   ms. The mean onset of processing T0 is a dotted line. Each display
%   type (layout and mask) has a colour fixed by its name, the same in
%   every figure. With
%   experimental conditions (the predictions' condition field) each display
%   type keeps its colour and each experimental condition has its own line
%   style and marker, named in the legend after a comma ("whole report,
%   6 targets, masked, cue").
%
%   QELPLOTSCORE(AX, PRED, CURVE, T0) draws into the axes AX.
%   QELPLOTSCORE(..., 'colors', COLORS) draws display types in colours of
%   one's own (see QELPLOTFIT); the others keep the colour fixed by their
%   name.
%   HANDLES = QELPLOTSCORE(...) returns the line of each condition, in the
%   order of the legend.
%
%   Inputs
%     PRED   Predictions with observed values, as QELPREDICT returns them
%            for the trials: a struct array with one element per condition
%            and the fields display, masked, exposure, n, mean_score,
%            observed_mean and observed_mean_se. Conditions without trials
%            (n = 0) draw no point.
%     CURVE  Predictions on a fine grid of exposure durations for the same
%            display conditions (QELPREDICT on a design from QELDESIGN),
%            drawn as the lines; [] draws the lines through the predictions
%            in PRED.
%     T0     Mean onset of processing in ms; [] marks none.
%
%   The legend names each condition in the experiment's words, for example
%   "whole report, 6 targets, masked" or "partial report, 3 targets +
%   3 distractors, unmasked"; when two displays share those words their
%   layout (T target, D distractor, . empty) is added.
%
%   Example
%     trials = qelreadtrials('examples/data/example_experiment.csv');
%     p1 = structfun(@(x) x(strcmp(trials.participant, 'P1'), :), trials, ...
%                    'UniformOutput', false);     % participant P1's trials
%     fit = qelfit(p1);
%     pred = qelpredict(p1, fit);                    % with the observed values
%     curve = qelpredict(qeldesign(p1, 0:2:150), fit);
%     qelplotscore(pred, curve, fit.estimates.t0);
%
%   See also QELPLOTFIT, QELPLOTPOSITIONS, QELPLOTCAPACITY, QELPREDICT,
%   QELDESIGN.
[ax, args] = axes_argument(varargin);
if numel(args) ~= 3 && ~(numel(args) == 5 && strcmpi(args{4}, 'colors'))
    error('qelplotscore: expected PRED, CURVE and T0, then optionally ''colors'' and COLORS.');
end
[pred, curve, t0] = args{1:3};
own = color_option({}, 'qelplotscore');
if numel(args) == 5
    own = color_option(args{5}, 'qelplotscore');
end
pred = prediction_list(pred);
curve = prediction_list(curve);
[groups, keys] = condition_groups(pred);
labels = condition_legend(pred, groups);
handles = draw_score(ax, pred, curve, t0, keys, condition_styles(keys, own));
legend(ax, handles, labels, 'location', 'northoutside', 'interpreter', 'none');
legend(ax, 'boxoff');
end
