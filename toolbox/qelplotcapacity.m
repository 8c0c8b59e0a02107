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
%   QELPLOTCAPACITY(AX, CAPACITY, SE) draws into the axes AX.
%   HANDLES = QELPLOTCAPACITY(...) returns the bars.
%
%   Inputs
%     CAPACITY  P(K = k) for k = 0..kmax, a vector that sums to 1.
%     SE        Standard errors of the entries of CAPACITY, the same size;
%               [] draws no error bars.
%
%   The title gives the mean capacity, sum k P(K = k), in elements.
%
%   Example
%     trials = qelreadtrials('examples/data/example_experiment.csv');
%     fits = qelfit(trials);
%     qelplotcapacity(fits(1).estimates.capacity, fits(1).se.capacity);
%
%   See also QELPLOTFIT, QELPLOTSCORE, QELPLOTPOSITIONS.
[ax, args] = axes_argument(varargin);
if numel(args) ~= 2
    error('qelplotcapacity: expected CAPACITY and SE.');
end
[capacity, se] = args{:};
if isempty(se)
    se = NaN(size(capacity));
end
if numel(se) ~= numel(capacity)
    error('qelplotcapacity: SE must have one entry per capacity value.');
end
handles = draw_capacity(ax, capacity, se);
k = 0:numel(capacity) - 1;
title(ax, sprintf('Capacity distribution, mean %.2f elements', k * capacity(:)));
end
