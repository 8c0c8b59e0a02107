function qelplotfit(fit, trials, file, varargin)
%QELPLOTFIT  Figure of a fit against the data, one row per participant.
%   QELPLOTFIT(FIT, TRIALS, FILE) draws, for every participant fitted in
%   FIT, a row of three panels and writes them to FILE, without a display:
%     - the mean number of targets reported against the exposure duration
%       (ms) per display condition: observed as points with error bars of
%       one standard error, predicted as lines over a fine grid of
%       exposures, the mean onset t0 as a dotted line;
%     - the proportion of targets reported at each display position over
%       all exposures, per display condition: observed bars, predicted
%       diamonds, with the fitted attentional weights written above;
%     - the fitted capacity distribution P(K = k) with its standard errors.
%   A header over each row gives the participant's C, t0, sigma and, where
%   the data inform them, mu and alpha with their standard errors, each
%   rounded to the precision of its standard error; a key at the bottom
%   names the display conditions in the experiment's words ("whole report,
%   6 targets, masked", "partial report, 3 targets + 3 distractors,
%   unmasked") and says how every mark is drawn. Labels from the data
%   (participants, conditions) are drawn as written: an underscore stays
%   an underscore.
%
%   FILE's extension chooses the format: .png (raster, at the resolution
%   below), .pdf or .svg (vector graphics). Its folder is created if
%   needed; the file is written under a temporary name, then renamed.
%
%   Each display type (layout and mask, named as "TDTDTD masked") has a
%   colour fixed by its name, so the same display looks the same in every
%   figure and data set: the name is hashed into a palette of eight
%   colours that stay apart for colour-blind readers and in print (when
%   two types of one figure meet on one colour, the later by name takes
%   the next free one).
%
%   Experimental conditions (a fit with conditions, see the per_condition
%   option of QELFIT): their curves, points and bars share the panels. Each
%   display type keeps its colour; each experimental condition has its own
%   line style, point marker and bar shade (the first solid, the next
%   lighter and outlined), and the key names it after a comma
%   ("whole report, 6 targets, masked, cue"). A parameter fitted per
%   condition is given for each condition in the header, as one onset
%   line each, one row of weights each (the first on top), or one capacity
%   panel each, stacked.
%
%   Options, as name-value pairs:
%     'participants'  NAMES, a cell array: only these participants, in
%                     that order.
%     'exposures'     GRID (ms): the exposure durations of the predicted
%                     lines; by default 80 steps from 0 to the longest.
%     'width', 'height'  the size in inches; by default 15 inches wide and
%                     4.4 per participant plus the key. Given one, the
%                     other keeps the proportions. Text and marks scale
%                     with the size to the power 0.7, so that a figure the
%                     width of a page stays legible.
%     'resolution'    dots per inch of a PNG file; 100 by default.
%     'colors'        colours of one's own for display types, an N-by-2
%                     cell array of {type, colour} rows: the type a layout
%                     and its mask, the colour an RGB triple in [0, 1] or
%                     '#rrggbb', as {'TDTDTD masked', [0 0.45 0.7];
%                     'TTTTTT unmasked', '#d55e00'}. Other types keep the
%                     colour fixed by their name.
%
%   Inputs
%     FIT     A fit result as QELFIT returns it, or a struct array with one
%             element per participant. Participants whose fit failed are
%             left out with a warning.
%     TRIALS  The trials fitted, as QELREADTRIALS returns them.
%     FILE    Name of the figure file, ending in .png, .pdf or .svg.
%
%   The predictions come from QELPREDICT at the fitted parameters. Octave
%   draws the figure with gnuplot (install gnuplot, and a font such as
%   fonts-freefont-otf, on a machine without a display).
%
%   Example
%     trials = qelreadtrials('examples/data/example_experiment.csv');
%     fits = qelfit(trials);              % one fit per participant
%     qelplotfit(fits, trials, 'build/fit.png');
%     qelplotfit(fits, trials, 'build/p2.pdf', 'participants', {'P2'}, 'width', 7);
%
%   See also QELPLOTSCORE, QELPLOTPOSITIONS, QELPLOTCAPACITY, QELPREDICT,
%   QELDESIGN, QELFIT.
if nargin < 3 || mod(numel(varargin), 2) ~= 0
    error('qelplotfit: expected FIT, TRIALS and FILE, then name-value pairs.');
end
format = figure_format(file, 'qelplotfit', 'FILE');
chosen = {};
exposure_grid = [];
options = struct('width', NaN, 'height', NaN, 'resolution', 100, 'colors', color_option({}, ''));
for i = 1:2:numel(varargin)
    value = varargin{i + 1};
    switch lower(varargin{i})
        case 'participants'
            chosen = cellstr(value);
        case 'exposures'
            exposure_grid = sort(double(value(:)'));
        case {'width', 'height'}
            options.(lower(varargin{i})) = positive_number(value, lower(varargin{i}), 'inches');
        case 'resolution'
            options.resolution = positive_number(value, 'resolution', 'dots per inch');
        case 'colors'
            options.colors = color_option(value, 'qelplotfit');
        otherwise
            error(['qelplotfit: unknown option "%s"; the options are participants, exposures, ' ...
                   'width, height, resolution and colors.'], varargin{i});
    end
end
fits = fit_list(fit, 'qelplotfit: FIT');
names = {fits.participant};
if isempty(chosen)
    chosen = names;
end
t = trial_columns(trials);
panels = struct('name', {}, 'pred', {}, 'curve', {}, 'par', {}, 'se', {}, 'meanK', {}, ...
                'meanK_se', {}, 'by', {}, 'per', {}, ...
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
    % Trials of one participant whom no fit names serve every fit.
    ids = unique(t.participant);
    if numel(ids) == 1 && ~any(strcmp(ids{1}, names))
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
                             'se', se, 'meanK', fits(f).meanK(:)', 'meanK_se', fits(f).meanK_se(:)', ...
                             'by', by, 'per', {per}, 'has_mu', any(~t.masked(own)), ...
                             'has_alpha', any(any(t.display(own, :) == 'D')), ...
                             'capacity_title', capacity_title(fits(f)));
end
if isempty(panels)
    error('qelplotfit: no participant to draw.');
end
all_pred = [panels.pred];
[groups, keys] = condition_groups(all_pred);
labels = condition_legend(all_pred, groups);
draw_fit_figure(file, format, panels, keys, labels, options);
end

function value = positive_number(value, name, unit)
if ~isnumeric(value) || ~isreal(value) || ~isscalar(value) || ~isfinite(value) || value <= 0
    error('qelplotfit: %s must be a positive number of %s.', name, unit);
end
value = double(value);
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
