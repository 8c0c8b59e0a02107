function handles = qelplotpositions(varargin)
%QELPLOTPOSITIONS  Accuracy by display position: observed bars, predicted markers.
%   QELPLOTPOSITIONS(PRED, W) draws into the current axes, for every display
%   condition (display and mask), the observed proportion of trials on
%   which the target at each position was reported, over all exposure
%   durations of that condition, as bars with error bars of one standard
%   error, and the predicted proportion as a marker on each bar. The
%   attentional weights W are written above the positions, so the
%   spatial profile they give can be read against the data. With
%   experimental conditions (the predictions' condition field) each display
%   type keeps its colour and the bars of the second and further
%   experimental conditions are lighter shades of it, outlined.
%
%   QELPLOTPOSITIONS(AX, PRED, W) draws into the axes AX.
%   QELPLOTPOSITIONS(..., 'colors', COLORS) draws display types in colours
%   of one's own (see QELPLOTFIT). The legend stands
%   above the axes; with weights, the title says what the numbers are.
%   HANDLES = QELPLOTPOSITIONS(...) returns the bars of each condition and,
%   last, one predicted marker.
%
%   Inputs
%     PRED   Predictions with observed values, as QELPREDICT returns them
%            for the trials: a struct array with one element per condition
%            and the fields display, masked, exposure, n, position,
%            observed_position and observed_position_se.
%     W      Attentional weight of each position (they sum to 1); [] writes
%            none; a matrix, one row per experimental condition, writes
%            them one row above the other, the first on top.
%
%   Over the exposures of a condition with n(c) trials at exposure c the
%   observed accuracy is sum n(c) acc(c) / sum n(c), its standard error
%   sqrt(sum n(c)^2 se(c)^2) / sum n(c), and the prediction is averaged
%   with the same weights. Positions that hold no target in a condition
%   draw no bar for it. Without observed trials the exposures count alike.
%
%   Example
%     trials = qelreadtrials('examples/data/example_experiment.csv');
%     p1 = structfun(@(x) x(strcmp(trials.participant, 'P1'), :), trials, ...
%                    'UniformOutput', false);     % participant P1's trials
%     fit = qelfit(p1);
%     pred = qelpredict(p1, fit);
%     qelplotpositions(pred, fit.estimates.w);
%
%   See also QELPLOTFIT, QELPLOTSCORE, QELPLOTCAPACITY, QELPREDICT.
[ax, args] = axes_argument(varargin);
if numel(args) ~= 2 && ~(numel(args) == 4 && strcmpi(args{3}, 'colors'))
    error('qelplotpositions: expected PRED and W, then optionally ''colors'' and COLORS.');
end
[pred, w] = args{1:2};
own = color_option({}, 'qelplotpositions');
if numel(args) == 4
    own = color_option(args{4}, 'qelplotpositions');
end
pred = prediction_list(pred);
[groups, keys] = condition_groups(pred);
labels = condition_legend(pred, groups);
handles = draw_positions(ax, pred, w, keys, condition_styles(keys, own));
% The filled markers lose their symbol in some toolkits' legends: the key
% shows an open one.
hold(ax, 'on');
handles(end) = plot(ax, NaN, NaN, 'kd', 'markersize', 9, 'linewidth', 1.5);
hold(ax, 'off');
legend(ax, handles, [labels {'predicted'}], 'location', 'northoutside', 'interpreter', 'none');
if ~isempty(w)
    title(ax, 'Accuracy by position (numbers: weights)', 'interpreter', 'none');
end
legend(ax, 'boxoff');
end
