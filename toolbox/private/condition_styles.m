function styles = condition_styles(keys, own)
% How the display conditions KEYS (from CONDITION_GROUPS) are drawn: each
% display type (display and mask) its colour, fixed by the type's name
% (DISPLAY_TYPE_COLORS; OWN, from COLOR_OPTION, gives one's own), each
% experimental condition its line style, point marker and bar fill (the
% first solid, the next ones lighter shades of the colour). STYLES(i) has
% the fields color, line, marker, face and condition (the experimental
% condition's label).
if nargin < 2
    own = color_option({}, '');
end
types = {};
conditions = {};
for i = 1:numel(keys)
    parts = strsplit(keys{i}, '|');
    types{end + 1} = type_name(parts{1}, parts{2});
    conditions{end + 1} = strjoin(parts(3:end), '|');
end
[~, first] = unique(types, 'first');
type_order = types(sort(first));
[~, first] = unique(conditions, 'first');
condition_order = conditions(sort(first));
colors = display_type_colors(type_order, own);
lines = {'-', '--', ':', '-.'};
markers = {'o', 's', '^', 'v', 'd'};
shades = [0 0.55 0.8 0.3];
styles = struct('color', {}, 'line', {}, 'marker', {}, 'face', {}, 'condition', {});
for i = 1:numel(keys)
    c = find(strcmp(condition_order, conditions{i}), 1);
    color = colors(find(strcmp(type_order, types{i}), 1), :);
    shade = shades(mod(c - 1, numel(shades)) + 1);
    styles(i) = struct('color', color, 'line', lines{mod(c - 1, numel(lines)) + 1}, ...
                       'marker', markers{mod(c - 1, numel(markers)) + 1}, ...
                       'face', color + shade * (1 - color), 'condition', conditions{i});
end
end

function name = type_name(display, masked)
% "TDTDTD masked": the name a display type's colour is fixed by.
if strcmp(masked, '1')
    name = [display ' masked'];
else
    name = [display ' unmasked'];
end
end
