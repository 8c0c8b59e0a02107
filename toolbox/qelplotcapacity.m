function handles = qelplotcapacity(varargin)
%QELPLOTCAPACITY  The fitted capacity distribution with its standard errors.
%   QELPLOTCAPACITY(CAPACITY, SE) draws into the current axes the
%   probability of each capacity k = 0..kmax of the short-term store as a
%   bar, with an error bar of one standard error (ending at 0 and 1, the
%   range of a probability). An entry whose standard error is NaN (held
%   fixed, or on its bound at 0) draws no error bar; an entry below 1e-4,
%   where a fit leaves a probability that ran to its bound, is labelled
%   "at 0".
%
%   QELPLOTCAPACITY(CAPACITY, SE, CONDITIONS) draws one distribution per
%   experimental condition: CAPACITY and SE have one row per condition,
%   CONDITIONS (a cell array of labels) names them in a legend, and their
%   bars stand side by side at each k, the first solid, the next lighter.
%
%   QELPLOTCAPACITY(AX, ...) draws into the axes AX.
%   HANDLES = QELPLOTCAPACITY(...) returns the bars (one handle per
%   condition).
%
%   Inputs
%     CAPACITY  P(K = k) for k = 0..kmax, a vector that sums to 1.
%     SE        Standard errors of the entries of CAPACITY, the same size;
%               [] draws no error bars.
%
%   The title gives the mean capacity, sum k P(K = k), in elements; with
%   several conditions the legend gives each one's.
%
%   Example
%     trials = qelreadtrials('examples/data/example_experiment.csv');
%     fits = qelfit(trials);
%     qelplotcapacity(fits(1).estimates.capacity, fits(1).se.capacity);
%     % A fit with the capacity per condition: one row each.
%     % by = fit.by_condition; se = [by.se];
%     % qelplotcapacity(vertcat(by.capacity), vertcat(se.capacity), {by.condition});
%
%   See also QELPLOTFIT, QELPLOTSCORE, QELPLOTPOSITIONS.
[ax, args] = axes_argument(varargin);
if numel(args) < 2 || numel(args) > 3
    error('qelplotcapacity: expected CAPACITY and SE, and CONDITIONS for several rows.');
end
capacity = args{1};
se = args{2};
if isvector(capacity)
    capacity = capacity(:)';
end
if isempty(se)
    se = NaN(size(capacity));
end
if isvector(se)
    se = se(:)';
end
if ~isequal(size(se), size(capacity))
    error('qelplotcapacity: SE must have one entry per capacity value.');
end
conditions = {};
if numel(args) == 3
    conditions = cellstr(args{3});
end
if size(capacity, 1) > 1 && numel(conditions) ~= size(capacity, 1)
    error('qelplotcapacity: CONDITIONS must name the %d rows of CAPACITY.', size(capacity, 1));
end
handles = draw_capacity(ax, capacity, se);
k = 0:size(capacity, 2) - 1;
means = capacity * k(:);
if isempty(conditions)
    title(ax, sprintf('Capacity, mean %.2f elements', means), 'interpreter', 'none');
else
    keys = arrayfun(@(m, c) sprintf('%s, mean %.2f', c{1}, m), means(:)', conditions(:)', ...
                    'UniformOutput', false);
    title(ax, 'Capacity of each condition', 'interpreter', 'none');
    legend(ax, handles, keys, 'location', 'northeast', 'interpreter', 'none');
    legend(ax, 'boxoff');
end
end
