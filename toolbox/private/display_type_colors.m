function colors = display_type_colors(types, own)
% The colour of each display type TYPES{i} ("TDTDTD masked": the layout
% and the mask), one row each. A colour is fixed by the type's name, so the
% same display is drawn alike in every data set: the name is hashed into
% a palette of eight colours that stay apart for colour-blind readers and
% in print; when two types of one figure meet on one colour, the later by
% name takes the next free one. OWN (from COLOR_OPTION) gives colours of
% one's own by name; they come first.
palette = [86 180 233; 0 158 115; 0 114 178; 213 94 0; 204 121 167; 230 159 0; ...
           120 120 120; 0 0 0] / 255;
colors = NaN(numel(types), 3);
taken = false(1, size(palette, 1));
for i = 1:numel(types)
    j = find(strcmp(own.names, types{i}), 1);
    if ~isempty(j)
        colors(i, :) = own.rgb(j, :);
        taken(ismember(palette, own.rgb(j, :), 'rows')) = true;
    end
end
[~, order] = sort(types);
for i = order(:)'
    if ~isnan(colors(i, 1))
        continue;
    end
    slot = name_hash(types{i});
    if all(taken)
        taken(:) = false;
    end
    while taken(slot + 1)
        slot = mod(slot + 1, size(palette, 1));
    end
    taken(slot + 1) = true;
    colors(i, :) = palette(slot + 1, :);
end
end

function slot = name_hash(name)
% A polynomial hash of the name's bytes (below 2^53 at every step, so
% exact in doubles), modulo the palette's size.
h = 0;
for b = double(unicode2native(name, 'UTF-8'))
    h = mod(h * 33 + b, 1000003);
end
slot = mod(h, 8);
end
