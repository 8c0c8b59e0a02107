function qelplotfit(fit, trials, file, varargin)
%QELPLOTFIT  Figure of a fit against the data, one row per participant.
%   QELPLOTFIT(FIT, TRIALS, FILE) draws, for every participant fitted in
%   FIT, a row of three panels and writes them to the PNG file FILE,
%   without a display:
%     - the mean number of targets reported against the exposure duration
%       (ms) per display condition: observed as points with error bars of
%       one standard error, predicted as lines over a fine grid of
%       exposures, the mean onset t0 marked on the time axis;
%     - the proportion of targets reported at each display position over
%       all exposures: observed bars, predicted markers, with the fitted
%       attentional weights written above the positions;
%     - the fitted capacity distribution P(K = k) with its standard errors.
%   A header over each row gives the participant's C, t0, sigma and, where
%   the data inform them, mu and alpha with their standard errors; a key
%   at the bottom names the display conditions in the experiment's words
%   ("whole report, 6 targets, masked", "partial report, 3 targets +
%   3 distractors, unmasked").
%
%   Experimental conditions (a fit with conditions, see the per_condition
%   option of QELFIT): their curves, points and bars share the panels. Each
%   display type keeps its colour; each experimental condition has its own
%   line style, point marker and bar shade (the first solid, the next
%   lighter and outlined), and the key names it after a comma
%   ("whole report, 6 targets, masked, cue"). A parameter fitted per
%   condition is given for each condition in the header, as one onset
%   mark each, one row of weights each (the first on top), or one capacity
%   distribution each, side by side.
%
%   QELPLOTFIT(..., 'participants', NAMES) draws only the participants
%   named in the cell array NAMES, in that order.
%   QELPLOTFIT(..., 'exposures', GRID) draws the predicted lines at the
%   exposure durations GRID (ms, at least 0); by default 80 steps from 0
%   to the longest exposure.
%
%   Inputs
%     FIT     A fit result as QELFIT returns it, or a struct array with one
%             element per participant. Participants whose fit failed are
%             left out with a warning.
%     TRIALS  The trials fitted, as QELREADTRIALS returns them.
%     FILE    Name of the PNG file; its folder is created if needed.
%
%   The predictions come from QELPREDICT at the fitted parameters. The
%   figure is 1500 pixels wide and about 430 pixels high per participant;
%   Octave draws it with gnuplot (install gnuplot, and a font such as
%   fonts-freefont-otf, on a machine without a display).
%
%   Example
%     trials = qelreadtrials('examples/data/example_experiment.csv');
%     fits = qelfit(trials);              % one fit per participant
%     qelplotfit(fits, trials, 'build/fit.png');
%     qelplotfit(fits, trials, 'build/p2.png', 'participants', {'P2'});
%
%   See also QELPLOTSCORE, QELPLOTPOSITIONS, QELPLOTCAPACITY, QELPREDICT,
%   QELDESIGN, QELFIT.
if nargin < 3 || mod(numel(varargin), 2) ~= 0
    error('qelplotfit: expected FIT, TRIALS and FILE, then name-value pairs.');
end
if ~ischar(file) || isempty(file)
    error('qelplotfit: FILE must be the name of a PNG file.');
end
chosen = {};
exposure_grid = [];
for i = 1:2:numel(varargin)
    switch lower(varargin{i})
        case 'participants'
            chosen = cellstr(varargin{i + 1});
        case 'exposures'
            exposure_grid = sort(double(varargin{i + 1}(:)'));
        otherwise
            error('qelplotfit: unknown option "%s"; the options are participants and exposures.', ...
                  varargin{i});
    end
end
fits = fit_list(fit, 'qelplotfit: FIT');
names = {fits.participant};
if isempty(chosen)
    chosen = names;
end
t = trial_columns(trials);
panels = struct('name', {}, 'pred', {}, 'curve', {}, 'par', {}, 'se', {}, 'by', {}, 'per', {}, ...
                'has_mu', {}, 'has_alpha', {}, 'capacity_title', {});
for i = 1:numel(chosen)
    f = find(strcmp(names, chosen{i}), 1);
    if isempty(f)
        error('qelplotfit: no fit of participant %s in FIT.', chosen{i});
    end
    if ~fits(f).ok
        warning('qelplotfit:failed', 'qelplotfit: the fit of participant %s failed (%s); left out.', ...
                chosen{i}, fits(f).message);
        continue;
    end
    own = strcmp(t.participant, chosen{i});
    if numel(fits) == 1 && ~any(own)
        own = true(size(own));
    end
    if ~any(own)
        error('qelplotfit: TRIALS hold no trials of participant %s.', chosen{i});
    end
    [par, se] = fit_parameters(fits(f));
    mine = trial_rows(trials, own);
    pred = prediction_list(qelpredict(mine, fits(f)));
    design = qeldesign(mine, exposures(t.exposure(own), exposure_grid));
    curve = prediction_list(qelpredict(design, fits(f)));
    [by, per] = condition_fields(fits(f));
    panels(end + 1) = struct('name', chosen{i}, 'pred', pred, 'curve', curve, 'par', par, ...
                             'se', se, 'by', by, 'per', {per}, 'has_mu', any(~t.masked(own)), ...
                             'has_alpha', any(any(t.display(own, :) == 'D')), ...
                             'capacity_title', capacity_title(fits(f)));
end
if isempty(panels)
    error('qelplotfit: no participant to draw.');
end
all_pred = [panels.pred];
[groups, keys] = condition_groups(all_pred);
labels = condition_legend(all_pred, groups);
draw_fit_figure(file, panels, keys, labels);
end

function grid = exposures(observed, grid)
% The exposures of the predicted lines: GRID, or 80 steps from 0 to the
% longest exposure observed.
if isempty(grid)
    grid = linspace(0, max(observed), 81);
end
end

function [by, per] = condition_fields(fit)
% The fit's parameters by experimental condition and the kinds fitted per
% condition (none for a fit without conditions).
by = struct('condition', {}, 'se', {});
per = {};
if isfield(fit, 'by_condition') && ~isempty(fit.by_condition)
    by = fit.by_condition(:)';
    per = cellstr(fit.per_condition);
end
end

function s = capacity_title(fit)
% The capacity panel's title for the capacity models one and mean ('' for
% the free distribution).
s = '';
if ~isfield(fit, 'capacity_model')
    return;
end
if strcmp(fit.capacity_model, 'one')
    s = sprintf('One capacity K = %d (within the cut: %s)', fit.capacity_K, ...
                strjoin(arrayfun(@(k) sprintf('%d', k), fit.capacity_K_set(:)', 'UniformOutput', false), ' '));
elseif strcmp(fit.capacity_model, 'mean') && isscalar(fit.meanK)
    if isfinite(fit.meanK_se)
        s = sprintf('Mean capacity %.2f (SE %.2f) elements', fit.meanK, fit.meanK_se);
    else
        s = sprintf('Mean capacity %.2f elements, at its bound', fit.meanK);
    end
end
end
