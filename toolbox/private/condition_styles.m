function styles = condition_styles(keys)
% How the display conditions KEYS (from CONDITION_GROUPS) are drawn: each
% display type (display and mask) its colour, each experimental condition
% its line style, point marker and bar fill (the first solid, the next
% ones lighter shades of the colour). STYLES(i) has the fields color,
% line, marker, face and condition (the experimental condition's label).
types = {};
conditions = {};
for i = 1:numel(keys)
    parts = strsplit(keys{i}, '|');
    types{end + 1} = strjoin(parts(1:2), '|');
    conditions{end + 1} = strjoin(parts(3:end), '|');
end
[~, first] = unique(types, 'first');
type_order = types(sort(first));
[~, first] = unique(conditions, 'first');
condition_order = conditions(sort(first));
colors = condition_colors(numel(type_order));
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
