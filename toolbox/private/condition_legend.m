function labels = condition_legend(pred, groups)
% The legend text of each display condition in GROUPS (from
% CONDITION_GROUPS): the experiment's words, with the display's layout
% added where two conditions would read alike.
labels = cell(1, numel(groups));
displays = cell(1, numel(groups));
for i = 1:numel(groups)
    first = pred(groups{i}(1));
    labels{i} = condition_label(first.display, first.masked);
    displays{i} = first.display;
end
words = labels;
for i = 1:numel(groups)
    if sum(strcmp(words, words{i})) > 1
        labels{i} = sprintf('%s (%s)', words{i}, displays{i});
    end
end
end
